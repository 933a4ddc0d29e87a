/*
 * Builds the dialog's controls from the generated Ui class and frees that object.
 */
#include "win/rssi_form.h"

#include "ui_rssi_form.h"

namespace qlx {

TRssiForm::TRssiForm(QWidget* parent) : QDialog(parent), ui(new Ui::TRssiForm) {
  ui->setupUi(this);
}

TRssiForm::~TRssiForm() {
  delete ui;
}

}  // namespace qlx
