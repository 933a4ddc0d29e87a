/*
 * Creates the designer-made controls of a parameter dialog and deletes them with it.
 */
#include "win/paraform.h"

#include "ui_paraform.h"

namespace qlx {

TParameterForm::TParameterForm(QWidget* parent) : QDialog(parent), ui(new Ui::TParameterForm) {
  ui->setupUi(this);
}

TParameterForm::~TParameterForm() {
  delete ui;
}

}  // namespace qlx
