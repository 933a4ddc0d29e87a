#pragma once
// The progress dialog every device workflow waits behind until the driver's batch has ended.
#include <string>

#include "win/shared/batch_dialog.h"

namespace Ui {
class TTransfer;
}

namespace qlx {

class TTransfer : public BatchDialog {
  Q_OBJECT

 public:
  explicit TTransfer(ShellDriver& driver, QWidget* parent = nullptr);
  ~TTransfer() override;

  // Shows the dialog modally until the driver is idle; the batch's result code.
  int run(const std::string& caption, int mode);
  int mode() const { return mode_; }

 public slots:
  void FormActivate() override;
  void TransferTimerTimer() { wait_tick(); }

 protected:
  void show_status(const ShellStatus& s) override;

 private:
  Ui::TTransfer* ui;
  int mode_ = 0;
};

}  // namespace qlx
