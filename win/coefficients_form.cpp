/*
 * Sets up the dialog's widgets from the generated form and deletes the form object at the end.
 */
#include "win/coefficients_form.h"

#include "ui_coefficients_form.h"

namespace qlx {

TCoefficientsForm::TCoefficientsForm(QWidget* parent)
    : QDialog(parent), ui(new Ui::TCoefficientsForm) {
  ui->setupUi(this);
}

TCoefficientsForm::~TCoefficientsForm() {
  delete ui;
}

}  // namespace qlx
