#include "win/shared/progress_dialog.h"

#include <QCloseEvent>
#include <QTimer>

#include "ui_progress_dialog.h"
#include "workflows/shell_driver.h"
#include "workflows/workflow_host.h"

namespace qlx {

TTransfer::TTransfer(ShellDriver& driver, QWidget* parent)
    : QDialog(parent), ui(new Ui::TTransfer), drv_(driver), TransferTimer(new QTimer(this)) {
  ui->setupUi(this);
  setModal(true);
  TransferTimer->setInterval(50);
  connect(TransferTimer, &QTimer::timeout, this, &TTransfer::TransferTimerTimer);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TTransfer::CancelClick);
}

TTransfer::~TTransfer() {
  delete ui;
}

int TTransfer::run(const std::string& caption, int mode) {
  setWindowTitle(QString::fromStdString(caption));
  mode_ = mode;
  exec();
  return result_;
}

void TTransfer::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormActivate();
}

void TTransfer::FormActivate() {
  bool bar = !(mode_ & TRANSFER_NO_PROGRESS);
  ui->ProgressBar->setVisible(bar);
  ui->ProcLabel->setVisible(bar);
  ui->TransferLabel->setVisible(mode_ & TRANSFER_SHOW_TOTAL);
  ui->ProgressBar->setValue(0);
  ui->ProcLabel->setText("0%");
  ui->Label1->setVisible(false);
  ui->SigLab->clear();
  ticks_ = 0;
  finished_ = false;
  started_.start();
  ui->SLabel->setText("(0 sec)");
  TransferTimer->start();
}

void TTransfer::TransferTimerTimer() {
  // The link first, the status after: a batch seen idle has already stored its result,
  // while a status taken first may predate a result that arrives before the link is read.
  bool idle = drv_.link_status() != 1;
  ShellStatus s = drv_.status();
  if (mode_ & TRANSFER_SHOW_TOTAL)
    ui->TransferLabel->setText(QString("Total: %1 Bytes").arg(s.bytes_received));
  if (s.signal != 0) {
    ui->SigLab->setText(QString::fromStdString(drv_.signal_bar(s.signal)));
    ui->Label1->setVisible(true);
  }
  int p = s.progress < 0 ? 0 : s.progress > 100 ? 100 : s.progress;
  ui->ProgressBar->setValue(p);
  ui->ProcLabel->setText(QString("%1%").arg(s.progress));
  // Without a link no batch can end with a prompt; waiting on would never return.
  if (idle) {
    result_ = s.last_result;
    finish();
    return;
  }
  if (++ticks_ >= 10) {
    ui->SLabel->setText(QString("(%1 sec)").arg(int(started_.elapsed() / 1000)));
    ticks_ = 0;
  }
}

void TTransfer::finish() {
  finished_ = true;
  TransferTimer->stop();
  done(QDialog::Accepted);
}

void TTransfer::CancelClick() {
  drv_.cancel();
}

// The close box and Escape ask the driver to stop like "Cancel" does: leaving early would
// hand the workflow the previous batch's result as if it were this one's.
void TTransfer::reject() {
  if (finished_)
    QDialog::reject();
  else
    CancelClick();
}

void TTransfer::closeEvent(QCloseEvent* e) {
  if (finished_) {
    QDialog::closeEvent(e);
    return;
  }
  e->ignore();
  CancelClick();
}

}  // namespace qlx
