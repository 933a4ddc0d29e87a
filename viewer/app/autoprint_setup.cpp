/*
 * Edits the autoprint part of the viewer settings in place, through a reference the caller must
 * keep alive. The two inputs take effect at different times: a new printer is stored as soon as it
 * is chosen and survives Cancel, the check mark only on OK.
 */
#include "viewer/app/autoprint_setup.h"

#include <QPushButton>

#include "ui_autoprint_setup.h"

namespace qlx {

AutoprintSetup::AutoprintSetup(ViewerSettings& settings, const QString& current_printer,
                               std::function<QString()> change_printer, QWidget* parent)
    : QDialog(parent),
      ui(new Ui::AutoprintSetup),
      settings_(settings),
      change_printer_(std::move(change_printer)) {
  ui->setupUi(this);
  ui->PrinterName->setText(settings.printer.empty() ? current_printer
                                                    : QString::fromStdString(settings.printer));
  ui->AutoPrint->setChecked(settings.autoprint == AUTOPRINT_ON);
  connect(ui->ChangePrinter, &QPushButton::clicked, this, &AutoprintSetup::ChangePrinterClick);
  connect(ui->Buttons, &QDialogButtonBox::accepted, this, &AutoprintSetup::OkClick);
  connect(ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

AutoprintSetup::~AutoprintSetup() = default;

void AutoprintSetup::ChangePrinterClick() {
  if (!change_printer_) return;
  QString name = change_printer_();
  if (name.isEmpty()) return;
  // The stored name is cut to PRINTER_NAME_MAX bytes; the label below shows it in full.
  settings_.printer = name.toStdString().substr(0, PRINTER_NAME_MAX);
  settings_.changed = true;
  ui->PrinterName->setText(name);
}

void AutoprintSetup::OkClick() {
  settings_.autoprint = ui->AutoPrint->isChecked() ? AUTOPRINT_ON : AUTOPRINT_OFF;
  // The second copy keeps the user's choice for the time when autoprint itself holds
  // AUTOPRINT_NO_PRINTER.
  settings_.autoprint_stored = settings_.autoprint;
  settings_.changed = true;
  accept();
}

}  // namespace qlx
