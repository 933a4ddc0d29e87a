#pragma once
// The two-wire sensor scan; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TW2Scan;
}

namespace qlx {

class TW2Scan : public QDialog {
  Q_OBJECT

 public:
  explicit TW2Scan(QWidget* parent = nullptr);
  ~TW2Scan() override;

 private:
  Ui::TW2Scan* ui;
};

}  // namespace qlx
