#include "win/shared/batch_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include "workflows/shell_driver.h"

namespace qlx {

BatchDialog::BatchDialog(ShellDriver& driver, const char* timer_name, int interval_ms,
                         QWidget* parent)
    : QDialog(parent), drv_(driver), timer_(new QTimer(this)) {
  setModal(true);
  timer_->setObjectName(timer_name);
  timer_->setInterval(interval_ms);
}

int BatchDialog::wait_for_batch() {
  result_ = 0;
  exec();
  return result_;
}

void BatchDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormActivate();
}

void BatchDialog::FormActivate() {
  labels_.signal_name->setVisible(false);
  labels_.signal->clear();
  ticks_ = 0;
  finished_ = false;
  started_.start();
  labels_.elapsed->setText("(0 sec)");
  timer_->start();
}

void BatchDialog::wait_tick() {
  // The link first, the status after: a batch seen idle has already stored its result,
  // while a status taken first may predate a result that arrives before the link is read.
  bool idle = drv_.link_status() != 1;
  ShellStatus s = drv_.status();
  if (s.signal != 0) {
    labels_.signal->setText(QString::fromStdString(drv_.signal_bar(s.signal)));
    labels_.signal_name->setVisible(true);
  }
  show_status(s);
  // Without a link no batch can end with a prompt; waiting on would never return.
  if (idle || gives_up()) {
    result_ = s.last_result;
    finish();
    return;
  }
  if (++ticks_ >= 10) {
    labels_.elapsed->setText(QString("(%1 sec)").arg(int(started_.elapsed() / 1000)));
    ticks_ = 0;
  }
}

void BatchDialog::finish() {
  finished_ = true;
  timer_->stop();
  done(QDialog::Accepted);
}

void BatchDialog::CancelClick() {
  drv_.cancel();
}

void BatchDialog::reject() {
  if (finished_)
    QDialog::reject();
  else
    CancelClick();
}

void BatchDialog::closeEvent(QCloseEvent* e) {
  if (finished_) {
    QDialog::closeEvent(e);
    return;
  }
  e->ignore();
  CancelClick();
}

}  // namespace qlx
