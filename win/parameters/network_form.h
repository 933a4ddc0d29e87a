#pragma once
// "Internet Setup": the network and GSM settings of a parameter set. Works on the set it is
// given with a snapshot of its own: OK keeps the edits, any other way out puts it back.
#include <QDialog>
#include <QString>
#include <vector>

#include "common/formats/d_node.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
namespace Ui {
class TGSMSetup;
}

namespace qlx {

struct NetField;

class TGSMSetup : public QDialog {
  Q_OBJECT

 public:
  explicit TGSMSetup(QWidget* parent = nullptr);
  ~TGSMSetup() override;

  // Shows the dialog modally on `node`: 1 when it was closed by OK with valid settings.
  int run(DNode& node);
  int result_flag() const { return result_; }

 public slots:
  void OkClick();
  void CancelClick();
  void ControlChange();
  void TransmitCheckClick();
  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Edit {
    const NetField* field;
    QLineEdit* edit;
    QComboBox* unit;  // periods only
    QString shown;    // the text the fill put there
    int shown_unit = 0;
  };
  struct Bit {
    uint32_t bit;
    QCheckBox* box;
    bool shown;
  };
  void fill();
  // Reads every changed control; false (d_node untouched) when an entry is refused.
  bool store();

  Ui::TGSMSetup* ui;
  DNode* node_ = nullptr;
  DNode snapshot_;
  std::vector<Edit> edits_;
  std::vector<Bit> bits_;
  bool dhcp_shown_ = false;
  int mode_shown_ = 0;
  int result_ = 0;
  bool filling_ = false;
};

}  // namespace qlx
