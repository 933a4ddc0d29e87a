#pragma once
// The echo test of the radio link to one device: signal, throughput and elapsed time while
// the driver's echo batch runs.
#include <QDialog>
#include <QElapsedTimer>
#include <QPixmap>
#include <string>

class QTimer;
namespace Ui {
class TEchoDlg;
}

namespace qlx {

class ShellDriver;

// "Echotest" for the default 500 frames of 132 bytes, else with the numbers.
std::string echo_title(int frames, int bytes);

class TEchoDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TEchoDlg(ShellDriver& driver, QWidget* parent = nullptr);
  ~TEchoDlg() override;

  // Shows the dialog modally until the echo batch has ended; the batch's result code.
  int run(int net, int serial, int frames, int bytes);
  int result_code() const { return result_; }

  // How long after Cancel the dialog waits for the driver's prompt before it closes anyway.
  static constexpr int CANCEL_GRACE_MS = 3000;

 public slots:
  void FormActivate();
  void EchoDlgTimerTimer();
  void CancelClick();
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void finish();

  Ui::TEchoDlg* ui;
  ShellDriver& drv_;
  QTimer* EchoDlgTimer;
  QPixmap RedLed, YellowLed, GreenLed;
  QElapsedTimer started_, canceled_;
  int net_ = 0, serial_ = 0, frames_ = 500, bytes_ = 132;
  int ticks_ = 0;
  int result_ = 0;
  bool finished_ = false;
};

}  // namespace qlx
