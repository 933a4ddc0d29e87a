#pragma once
// The tare of a channel; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TTaraForm;
}

namespace qlx {

class TTaraForm : public QDialog {
  Q_OBJECT

 public:
  explicit TTaraForm(QWidget* parent = nullptr);
  ~TTaraForm() override;

 private:
  Ui::TTaraForm* ui;
};

}  // namespace qlx
