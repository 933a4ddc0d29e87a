#pragma once
// The factory coefficients of a device; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TCoefficientsForm;
}

namespace qlx {

class TCoefficientsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TCoefficientsForm(QWidget* parent = nullptr);
  ~TCoefficientsForm() override;

 private:
  Ui::TCoefficientsForm* ui;
};

}  // namespace qlx
