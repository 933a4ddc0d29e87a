#pragma once
// The radio band scan view: the signal levels one dongle samples across its band, as a curve
// over reference levels with their average, refreshed while the scans arrive.
#include <QDialog>
#include <cstdint>

class QTimer;
class QCPGraph;
namespace Ui {
class TRssiForm;
}

namespace qlx {

class ShellDriver;

class TRssiForm : public QDialog {
  Q_OBJECT

 public:
  explicit TRssiForm(ShellDriver& driver, QWidget* parent = nullptr);
  ~TRssiForm() override;

  // Draws the samples (128 levels) and shows their average.
  void draw(const uint8_t* samples);
  unsigned shown_average() const { return average_; }

 public slots:
  void FormActivate();
  void IfComboChange(int index);
  void Timer1Timer();
  void ExitButClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  Ui::TRssiForm* ui;
  ShellDriver& drv_;
  QTimer* Timer1;
  QCPGraph* curve_ = nullptr;
  unsigned average_ = 0;
  // Set while a new scan batch is being started: the old one ending is no reason to close.
  bool switching_ = false;
};

}  // namespace qlx
