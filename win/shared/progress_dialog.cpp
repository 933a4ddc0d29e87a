/*
 * Adds a progress bar and a byte total to the base dialog's wait. run enters wait_for_batch,
 * showing the dialog calls FormActivate, and a 50 ms timer then drives wait_tick, which calls
 * show_status each time.
 */
#include "win/shared/progress_dialog.h"

#include <QTimer>

#include "ui_progress_dialog.h"
#include "workflows/shell_driver.h"
#include "workflows/workflow_host.h"

namespace qlx {

TTransfer::TTransfer(ShellDriver& driver, QWidget* parent)
    : BatchDialog(driver, "TransferTimer", 50, parent), ui(new Ui::TTransfer) {
  ui->setupUi(this);
  // Must follow setupUi, which creates these labels.
  set_labels({ui->Label1, ui->SigLab, ui->SLabel});
  connect(batch_timer(), &QTimer::timeout, this, &TTransfer::TransferTimerTimer);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TTransfer::CancelClick);
}

TTransfer::~TTransfer() {
  delete ui;
}

int TTransfer::run(const std::string& caption, int mode) {
  setWindowTitle(QString::fromStdString(caption));
  // Stored before the wait, because FormActivate reads it as the dialog opens.
  mode_ = mode;
  return wait_for_batch();
}

void TTransfer::FormActivate() {
  // The mode bits are independent: 3 hides the bar and shows the total.
  bool bar = !(mode_ & TRANSFER_NO_PROGRESS);
  ui->ProgressBar->setVisible(bar);
  ui->ProcLabel->setVisible(bar);
  ui->TransferLabel->setVisible(mode_ & TRANSFER_SHOW_TOTAL);
  ui->ProgressBar->setValue(0);
  ui->ProcLabel->setText("0%");
  BatchDialog::FormActivate();
}

void TTransfer::show_status(const ShellStatus& s) {
  if (mode_ & TRANSFER_SHOW_TOTAL)
    ui->TransferLabel->setText(QString("Total: %1 Bytes").arg(s.bytes_received));
  int p = s.progress < 0 ? 0 : s.progress > 100 ? 100 : s.progress;
  ui->ProgressBar->setValue(p);
  ui->ProcLabel->setText(QString("%1%").arg(s.progress));
}

}  // namespace qlx
