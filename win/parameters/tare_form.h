#pragma once
// "Tare": the scaling of one channel from one measured (or typed) and one nominal value, with
// the sign of the multiplier chosen by how the sensor is mounted.
#include <QDialog>

#include "common/formats/d_node.h"

namespace Ui {
class TTaraForm;
}

namespace qlx {

class WorkflowHost;

class TTaraForm : public QDialog {
  Q_OBJECT

 public:
  // Measures through `host`'s measure workflow.
  explicit TTaraForm(WorkflowHost& host, QWidget* parent = nullptr);
  ~TTaraForm() override;

  // Shows the dialog modally for channel index `channel` of `node`. In remote mode there is
  // no device to measure and the actual value is typed. 1 when the channel's offset and
  // multiplier were replaced.
  int run(DNode& node, int channel, bool remote);
  int result_flag() const { return result_; }

 public slots:
  void MeasureClick();
  void OkClick();
  void CancelClick();
  void ResetClick();

 private:
  Ui::TTaraForm* ui;
  WorkflowHost& host_;
  DNodeChannel* channel_ = nullptr;
  int index_ = 0;
  bool remote_ = false;
  // The channel's reading of the last measurement: the number itself, since its text may
  // carry a decimal comma.
  bool measured_ = false;
  double measured_value_ = 0;
  int result_ = 0;
};

}  // namespace qlx
