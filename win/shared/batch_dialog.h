#pragma once
// A modal dialog that ends with the driver's batch: a timer looks at the link and the driver's
// status, shows the signal and the seconds gone by, and closes the dialog with the batch's
// result once the batch is over. Cancel, Escape and the close box only ask the driver to stop:
// leaving early would hand the caller the previous batch's result as if it were this one's.
#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QTimer;

namespace qlx {

class ShellDriver;
struct ShellStatus;

class BatchDialog : public QDialog {
  Q_OBJECT

 public:
  int result_code() const { return result_; }

 public slots:
  // Starts the wait as the dialog opens; a dialog that overrides it calls this one last.
  virtual void FormActivate();
  // Asks the driver to stop the batch; the dialog stays until the batch has ended.
  virtual void CancelClick();
  void reject() override;

 protected:
  // The labels every such dialog shows: "Signal:", the signal bar and "(N sec)".
  struct Labels {
    QLabel* signal_name;
    QLabel* signal;
    QLabel* elapsed;
  };
  BatchDialog(ShellDriver& driver, const char* timer_name, int interval_ms, QWidget* parent);

  // The labels, once the form is set up.
  void set_labels(Labels labels) { labels_ = labels; }
  QTimer* batch_timer() const { return timer_; }
  // Shows the dialog modally until the batch has ended; its result code.
  int wait_for_batch();
  // One look at the driver, for the timer's handler.
  void wait_tick();

  // What the dialog shows of one status, besides the signal.
  virtual void show_status(const ShellStatus& s) = 0;
  // True when the dialog should end although the driver still reports the batch running.
  virtual bool gives_up() const { return false; }

  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

  ShellDriver& drv_;

 private:
  void finish();

  QTimer* timer_;
  Labels labels_{};
  QElapsedTimer started_;
  int ticks_ = 0;
  int result_ = 0;
  bool finished_ = false;
};

}  // namespace qlx
