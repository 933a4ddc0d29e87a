#pragma once
// The radio band scan view; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TRssiForm;
}

namespace qlx {

class TRssiForm : public QDialog {
  Q_OBJECT

 public:
  explicit TRssiForm(QWidget* parent = nullptr);
  ~TRssiForm() override;

 private:
  Ui::TRssiForm* ui;
};

}  // namespace qlx
