#pragma once
// "Two Point Calibration": the scaling of one channel from two pairs of actual and nominal
// values. Changes the channel's offset and multiplier only by its OK or Reset.
#include <QDialog>

#include "common/formats/d_node.h"

namespace Ui {
class TCali2Form;
}

namespace qlx {

class TCali2Form : public QDialog {
  Q_OBJECT

 public:
  explicit TCali2Form(QWidget* parent = nullptr);
  ~TCali2Form() override;

  // Shows the dialog modally for channel index `channel` of `node`: 1 when the channel's
  // offset and multiplier were replaced.
  int run(DNode& node, int channel);
  int result_flag() const { return result_; }

 public slots:
  void OkClick();
  void CancelClick();
  void ResetClick();

 private:
  Ui::TCali2Form* ui;
  DNodeChannel* channel_ = nullptr;
  int result_ = 0;
};

}  // namespace qlx
