#pragma once
// "Factory Coefficients": the serial number and the 16 coefficients a logger carries from
// production, and for one device type a one-point correction of the first coefficient. Only
// changes the parameter set; the coefficients workflow writes it to the device.
#include <QDialog>

#include "common/formats/d_node.h"

class QLineEdit;
namespace Ui {
class TCoefficientsForm;
}

namespace qlx {

class TCoefficientsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TCoefficientsForm(QWidget* parent = nullptr);
  ~TCoefficientsForm() override;

  // Shows the dialog modally on `node`: 1 when it was left with "Write" and the entries were
  // stored. `actual` is the reading of value slot 0 and its text, for the correction.
  int run(DNode& node, bool has_actual = false, double actual = 0, const QString& actual_text = {});
  int result_flag() const { return result_; }

 public slots:
  void CaliClick();
  void WriteClick();
  void CancelClick();
  void EditChange();

 private:
  QLineEdit* coeff_edit(int i) const;

  Ui::TCoefficientsForm* ui;
  DNode* node_ = nullptr;
  bool has_actual_ = false;
  double actual_ = 0;
  QString actual_text_;
  int result_ = 0;
};

}  // namespace qlx
