#pragma once
// The parameter dialog; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TParameterForm;
}

namespace qlx {

class TParameterForm : public QDialog {
  Q_OBJECT

 public:
  explicit TParameterForm(QWidget* parent = nullptr);
  ~TParameterForm() override;

 private:
  Ui::TParameterForm* ui;
};

}  // namespace qlx
