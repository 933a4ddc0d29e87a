#pragma once
// The progress dialog every device workflow waits behind until the driver's batch has ended.
#include <QDialog>
#include <QElapsedTimer>
#include <string>

class QTimer;
namespace Ui {
class TTransfer;
}

namespace qlx {

class ShellDriver;

class TTransfer : public QDialog {
  Q_OBJECT

 public:
  explicit TTransfer(ShellDriver& driver, QWidget* parent = nullptr);
  ~TTransfer() override;

  // Shows the dialog modally until the driver is idle; the batch's result code.
  int run(const std::string& caption, int mode);
  int result_code() const { return result_; }
  int mode() const { return mode_; }

 public slots:
  void FormActivate();
  void TransferTimerTimer();
  void CancelClick();
  // The close box and Escape ask the driver to stop like "Cancel" does.
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void finish();

  Ui::TTransfer* ui;
  ShellDriver& drv_;
  QTimer* TransferTimer;
  QElapsedTimer started_;
  int mode_ = 0;
  int result_ = 0;
  int ticks_ = 0;
  bool finished_ = false;
};

}  // namespace qlx
