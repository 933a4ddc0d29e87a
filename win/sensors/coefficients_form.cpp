/*
 * Edits a node's serial number and sixteen coefficients as text, with a one-point calibration for
 * the device type that has it. run() fills the fields and blocks until the dialog closes;
 * CaliClick only puts a new text into the first coefficient field. The node changes in WriteClick
 * alone, which passes all the texts to coefficients_store together.
 */
#include "win/sensors/coefficients_form.h"

#include <QLineEdit>
#include <QPushButton>

#include "common/core/log.h"
#include "common/formats/factory_coefficients.h"
#include "common/formats/field_convert.h"
#include "common/formats/number_text.h"
#include "ui_coefficients_form.h"

namespace qlx {

TCoefficientsForm::TCoefficientsForm(QWidget* parent)
    : QDialog(parent), ui(new Ui::TCoefficientsForm) {
  ui->setupUi(this);
  setModal(true);
  QFont f = ui->Heading->font();
  f.setBold(true);
  ui->Heading->setFont(f);
  // textEdited reports typing only, whereas textChanged also reports setText, so a coefficient set
  // by CaliClick enables Write too.
  connect(ui->SerialEdit, &QLineEdit::textEdited, this, &TCoefficientsForm::EditChange);
  for (int i = 0; i < 16; ++i)
    connect(coeff_edit(i), &QLineEdit::textChanged, this, &TCoefficientsForm::EditChange);
  connect(ui->CaliBtn, &QPushButton::clicked, this, &TCoefficientsForm::CaliClick);
  connect(ui->WriteBtn, &QPushButton::clicked, this, &TCoefficientsForm::WriteClick);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TCoefficientsForm::CancelClick);
}

TCoefficientsForm::~TCoefficientsForm() {
  delete ui;
}

// Maps index 0 to 15 to the names Coeff1Edit to Coeff16Edit. Callers use the pointer unchecked, so
// the form must keep all sixteen names.
QLineEdit* TCoefficientsForm::coeff_edit(int i) const {
  return findChild<QLineEdit*>(QString("Coeff%1Edit").arg(i + 1));
}

int TCoefficientsForm::run(DNode& node, bool has_actual, double actual,
                           const QString& actual_text) {
  node_ = &node;
  result_ = 0;
  CoefficientTexts t = coefficient_texts(node.os);
  // Only the low 24 bits decide: a serial number can be typed only while they equal SERIAL_NONE.
  bool settable = (node.os.serno & 0xFFFFFF) == SERIAL_NONE;
  ui->SerialEdit->setReadOnly(!settable);
  ui->SerialEdit->setStyleSheet(settable ? "" : "QLineEdit { background: palette(button); }");
  ui->SerialEdit->setText(QString::fromStdString(t.serial));
  for (int i = 0; i < 16; ++i) coeff_edit(i)->setText(QString::fromStdString(t.coeff[i]));
  bool one_point = node.os.device_typ == ONE_POINT_DEVICE_TYPE;
  has_actual_ = one_point && has_actual;
  actual_ = actual;
  actual_text_ = has_actual_ ? actual_text : QString();
  ui->ActualEdit->setText(actual_text_);
  for (QWidget* w : {static_cast<QWidget*>(ui->ActualEdit), static_cast<QWidget*>(ui->SetValEdit),
                     static_cast<QWidget*>(ui->CaliBtn)})
    w->setEnabled(one_point);
  // Must follow the filling above, whose setText calls reach EditChange with node_ already set and
  // enable Write.
  ui->WriteBtn->setEnabled(false);
  (settable ? static_cast<QWidget*>(ui->SerialEdit) : coeff_edit(0))->setFocus();
  exec();
  node_ = nullptr;
  return result_;
}

void TCoefficientsForm::EditChange() {
  if (node_) ui->WriteBtn->setEnabled(true);
}

// The actual value is the measured number while its text is the one shown: that text may
// carry a decimal comma.
void TCoefficientsForm::CaliClick() {
  if (!node_) return;
  double a = 0, s = 0;
  QString at = ui->ActualEdit->text();
  if (has_actual_ && at == actual_text_)
    a = actual_;
  else if (!number_from_text(at.toStdString(), a)) {
    message_box(3, "Invalid Value 'Actual'");
    ui->ActualEdit->setFocus();
    return;
  }
  if (!number_from_text(ui->SetValEdit->text().toStdString(), s)) {
    message_box(3, "Invalid Value 'Set Val.'");
    ui->SetValEdit->setFocus();
    return;
  }
  // Starts from the stored coefficient, not the text in the field, so clicking again with the same
  // two values gives the same result instead of correcting twice.
  float c = one_point_correction(node_->os.koeffs[0], a, s);
  coeff_edit(0)->setText(QString::fromStdString(float_show(c)));
}

void TCoefficientsForm::WriteClick() {
  if (!node_) return;
  CoefficientTexts t;
  t.serial = ui->SerialEdit->text().trimmed().toStdString();
  for (int i = 0; i < 16; ++i) t.coeff[i] = coeff_edit(i)->text().toStdString();
  std::string error;
  // On an error the dialog stays open with the texts as typed, and result_ stays 0.
  if (coefficients_store(node_->os, t, error) != 0) {
    message_box(3, "%s", error.c_str());
    return;
  }
  result_ = 1;
  accept();
}

void TCoefficientsForm::CancelClick() {
  reject();
}

}  // namespace qlx
