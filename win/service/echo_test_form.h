#pragma once
// The echo test of the radio link to one device: signal, throughput and elapsed time while
// the driver's echo batch runs.
#include <QPixmap>
#include <string>

#include "win/shared/batch_dialog.h"

namespace Ui {
class TEchoDlg;
}

namespace qlx {

// "Echotest" for the default 500 frames of 132 bytes, else with the numbers.
std::string echo_title(int frames, int bytes);

class TEchoDlg : public BatchDialog {
  Q_OBJECT

 public:
  explicit TEchoDlg(ShellDriver& driver, QWidget* parent = nullptr);
  ~TEchoDlg() override;

  // Shows the dialog modally until the echo batch has ended; the batch's result code.
  int run(int net, int serial, int frames, int bytes);

  // How long after Cancel the dialog waits for the driver's prompt before it closes anyway.
  static constexpr int CANCEL_GRACE_MS = 3000;

 public slots:
  void FormActivate() override;
  void EchoDlgTimerTimer() { wait_tick(); }
  void CancelClick() override;

 protected:
  void show_status(const ShellStatus& s) override;
  // A driver that never answers a cancel would hold the dialog for good: it closes a while
  // after Cancel even so.
  bool gives_up() const override;

 private:
  Ui::TEchoDlg* ui;
  QPixmap RedLed, YellowLed, GreenLed;
  QElapsedTimer canceled_;
  int net_ = 0, serial_ = 0, frames_ = 500, bytes_ = 132;
};

}  // namespace qlx
