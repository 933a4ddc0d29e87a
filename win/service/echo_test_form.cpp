/*
 * Shows the state of an echo batch to one device, with the waiting left to BatchDialog. run()
 * stores the device and the frame numbers, which FormActivate() puts into the caption and the
 * label. CancelClick() starts a clock that gives_up() reads.
 */
#include "win/service/echo_test_form.h"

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
    : BatchDialog(driver, "EchoDlgTimer", 250, parent), ui(new Ui::TEchoDlg) {
  ui->setupUi(this);
  set_labels({ui->Label1, ui->SigLab, ui->SLabel});
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  RedLed = led_pixmap(QColor(220, 0, 0), 16);
  YellowLed = led_pixmap(QColor(230, 200, 0), 16);
  GreenLed = led_pixmap(QColor(0, 200, 0), 16);
  connect(batch_timer(), &QTimer::timeout, this, &TEchoDlg::EchoDlgTimerTimer);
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
  return wait_for_batch();
}

void TEchoDlg::FormActivate() {
  char caption[48];
  // The masks keep the digits within their width: net 5 and serial 0x1234 give "Device
  // 05:#001234".
  std::snprintf(caption, sizeof caption, "Device %02X:#%06X", net_ & 0xFF, serial_ & 0xFFFFFF);
  setWindowTitle(caption);
  ui->EchoDlgLabel->setText(QString::fromStdString(echo_title(frames_, bytes_)));
  ui->Speed->setText("--- Bytes/sec");
  ui->StatusLed->setPixmap(RedLed);
  ui->Cancel->setEnabled(true);
  // A clock left running by an earlier Cancel would make gives_up() true at once in the next run.
  canceled_.invalidate();
  BatchDialog::FormActivate();
}

void TEchoDlg::show_status(const ShellStatus& s) {
  // A zero changes nothing, so the lamp and the last speed stay as they were.
  if (s.signal != 0) ui->StatusLed->setPixmap(GreenLed);
  if (s.echo_rate != 0) ui->Speed->setText(QString("%1 Bytes/sec").arg(s.echo_rate));
}

bool TEchoDlg::gives_up() const {
  return canceled_.isValid() && canceled_.elapsed() >= CANCEL_GRACE_MS;
}

void TEchoDlg::CancelClick() {
  // Only the first press starts the clock; pressing again does not extend the 3000 ms of grace.
  if (!canceled_.isValid()) {
    canceled_.start();
    ui->StatusLed->setPixmap(YellowLed);
  }
  BatchDialog::CancelClick();
}

}  // namespace qlx
