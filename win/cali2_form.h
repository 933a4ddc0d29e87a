#pragma once
// The two-point calibration of a channel; its controls and handlers come with its workflow.
#include <QDialog>

namespace Ui {
class TCali2Form;
}

namespace qlx {

class TCali2Form : public QDialog {
  Q_OBJECT

 public:
  explicit TCali2Form(QWidget* parent = nullptr);
  ~TCali2Form() override;

 private:
  Ui::TCali2Form* ui;
};

}  // namespace qlx
