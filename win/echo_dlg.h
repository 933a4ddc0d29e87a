#pragma once
// The echo test of the radio link; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TEchoDlg;
}

namespace qlx {

class TEchoDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TEchoDlg(QWidget* parent = nullptr);
  ~TEchoDlg() override;

 private:
  Ui::TEchoDlg* ui;
};

}  // namespace qlx
