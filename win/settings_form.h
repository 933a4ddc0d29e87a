#pragma once
// The setup and service dialog; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TSettingsForm;
}

namespace qlx {

class TSettingsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSettingsForm(QWidget* parent = nullptr);
  ~TSettingsForm() override;

 private:
  Ui::TSettingsForm* ui;
};

}  // namespace qlx
