/*
 * Creates the tare dialog's controls and deletes their Ui holder with the dialog.
 */
#include "win/tara_form.h"

#include "ui_tara_form.h"

namespace qlx {

TTaraForm::TTaraForm(QWidget* parent) : QDialog(parent), ui(new Ui::TTaraForm) {
  ui->setupUi(this);
}

TTaraForm::~TTaraForm() {
  delete ui;
}

}  // namespace qlx
