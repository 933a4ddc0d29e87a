#pragma once
// The network and GSM settings of the parameter set; its controls and handlers come with its
// workflow.
#include <QDialog>

namespace Ui {
class TGSMSetup;
}

namespace qlx {

class TGSMSetup : public QDialog {
  Q_OBJECT

 public:
  explicit TGSMSetup(QWidget* parent = nullptr);
  ~TGSMSetup() override;

 private:
  Ui::TGSMSetup* ui;
};

}  // namespace qlx
