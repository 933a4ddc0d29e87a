/*
 * Shows one text file in a dialog and lets the user open that file or its folder through
 * program_side(). The path label doubles as storage: load_file writes it, path() reads it back,
 * and both open buttons work from it.
 */
#include "win/view_form.h"

#include <QFile>
#include <QFontDatabase>

#include "common/core/log.h"
#include "ui_view_form.h"
#include "win/path_text.h"

namespace qlx {

TViewForm::TViewForm(QWidget* parent) : QDialog(parent), ui(new Ui::TViewForm) {
  ui->setupUi(this);
  ui->Edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  connect(ui->CloseButt, &QPushButton::clicked, this, &TViewForm::CloseButtClick);
  connect(ui->OpenButton, &QPushButton::clicked, this, &TViewForm::OpenButtonClick);
  connect(ui->OpenBut, &QPushButton::clicked, this, &TViewForm::OpenButClick);
}

TViewForm::~TViewForm() {
  delete ui;
}

bool TViewForm::load_file(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // Set before the open, so after a failed load the label names the file that failed.
  ui->ViewLabel->setText(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) {
    // Without this the previous file's text would stand under the new path.
    ui->Edit->clear();
    return false;
  }
  ui->Edit->setPlainText(QString::fromLocal8Bit(f.readAll()));
  return true;
}

std::string TViewForm::path() const {
  return ui->ViewLabel->text().toStdString();
}
QString TViewForm::text() const {
  return ui->Edit->toPlainText();
}

void TViewForm::CloseButtClick() {
  close();
}

void TViewForm::OpenButtonClick() {
  std::string folder = folder_of(path());
  if (!program_side().open_folder(folder)) message_box(3, "Open '%s' failed!", folder.c_str());
}

void TViewForm::OpenButClick() {
  std::string p = path();
  if (!program_side().open_document(p)) message_box(3, "Open '%s' failed!", p.c_str());
}

}  // namespace qlx
