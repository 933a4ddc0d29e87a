/*
 * Builds the dialog from its generated form and deletes that form object.
 */
#include "win/cali2_form.h"

#include "ui_cali2_form.h"

namespace qlx {

TCali2Form::TCali2Form(QWidget* parent) : QDialog(parent), ui(new Ui::TCali2Form) {
  ui->setupUi(this);
}

TCali2Form::~TCali2Form() {
  delete ui;
}

}  // namespace qlx
