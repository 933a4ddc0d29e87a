#pragma once
// The one-wire sensor scan; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TDsScan;
}

namespace qlx {

class TDsScan : public QDialog {
  Q_OBJECT

 public:
  explicit TDsScan(QWidget* parent = nullptr);
  ~TDsScan() override;

 private:
  Ui::TDsScan* ui;
};

}  // namespace qlx
