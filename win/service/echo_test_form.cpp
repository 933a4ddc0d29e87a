#include "win/service/echo_test_form.h"

#include <QCloseEvent>
#include <QTimer>
#include <cstdio>

#include "ui_echo_test_form.h"
#include "win/shared/led_pixmap.h"
#include "workflows/shell_driver.h"

namespace qlx {

std::string echo_title(int frames, int bytes) {
  if (frames == 500 && bytes == 132) return "Echotest";
  char t[64];
  std::snprintf(t, sizeof t, "Echotest (%d Frames / %d Bytes)", frames, bytes);
  return t;
}

TEchoDlg::TEchoDlg(ShellDriver& driver, QWidget* parent)
    : QDialog(parent), ui(new Ui::TEchoDlg), drv_(driver), EchoDlgTimer(new QTimer(this)) {
  ui->setupUi(this);
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  RedLed = led_pixmap(QColor(220, 0, 0), 16);
  YellowLed = led_pixmap(QColor(230, 200, 0), 16);
  GreenLed = led_pixmap(QColor(0, 200, 0), 16);
  EchoDlgTimer->setObjectName("EchoDlgTimer");
  EchoDlgTimer->setInterval(250);
  connect(EchoDlgTimer, &QTimer::timeout, this, &TEchoDlg::EchoDlgTimerTimer);
  connect(ui->Cancel, &QPushButton::clicked, this, &TEchoDlg::CancelClick);
}

TEchoDlg::~TEchoDlg() {
  delete ui;
}

int TEchoDlg::run(int net, int serial, int frames, int bytes) {
  net_ = net;
  serial_ = serial;
  frames_ = frames;
  bytes_ = bytes;
  result_ = 0;
  exec();
  return result_;
}

void TEchoDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormActivate();
}

void TEchoDlg::FormActivate() {
  char caption[48];
  std::snprintf(caption, sizeof caption, "Device %02X:#%06X", net_ & 0xFF, serial_ & 0xFFFFFF);
  setWindowTitle(caption);
  ui->EchoDlgLabel->setText(QString::fromStdString(echo_title(frames_, bytes_)));
  ui->Speed->setText("--- Bytes/sec");
  ui->StatusLed->setPixmap(RedLed);
  ui->Label1->setVisible(false);
  ui->SigLab->clear();
  ui->Cancel->setEnabled(true);
  ticks_ = 0;
  finished_ = false;
  canceled_.invalidate();
  started_.start();
  ui->SLabel->setText("(0 sec)");
  EchoDlgTimer->start();
}

void TEchoDlg::EchoDlgTimerTimer() {
  // The link before the status, so a batch seen ended is seen with its result.
  bool idle = drv_.link_status() != 1;
  ShellStatus s = drv_.status();
  if (s.signal != 0) {
    ui->StatusLed->setPixmap(GreenLed);
    ui->SigLab->setText(QString::fromStdString(drv_.signal_bar(s.signal)));
    ui->Label1->setVisible(true);
  }
  if (s.echo_rate != 0) ui->Speed->setText(QString("%1 Bytes/sec").arg(s.echo_rate));
  // Without a link no prompt can end the batch, and a driver that never answers a cancel
  // would hold the dialog for good: it closes on anything but busy, or a while after Cancel.
  bool gave_up = canceled_.isValid() && canceled_.elapsed() >= CANCEL_GRACE_MS;
  if (idle || gave_up) {
    result_ = s.last_result;
    finish();
    return;
  }
  if (++ticks_ >= 10) {
    ui->SLabel->setText(QString("(%1 sec)").arg(int(started_.elapsed() / 1000)));
    ticks_ = 0;
  }
}

void TEchoDlg::finish() {
  finished_ = true;
  EchoDlgTimer->stop();
  done(QDialog::Accepted);
}

void TEchoDlg::CancelClick() {
  if (!canceled_.isValid()) {
    canceled_.start();
    ui->StatusLed->setPixmap(YellowLed);
  }
  drv_.cancel();
}

// Escape and the close box cancel like the button: the dialog ends with the batch.
void TEchoDlg::reject() {
  if (finished_)
    QDialog::reject();
  else
    CancelClick();
}

void TEchoDlg::closeEvent(QCloseEvent* e) {
  if (finished_) {
    QDialog::closeEvent(e);
    return;
  }
  e->ignore();
  CancelClick();
}

}  // namespace qlx
