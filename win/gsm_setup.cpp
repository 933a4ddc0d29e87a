/*
 * Lays out the dialog with its generated form, freed on destruction.
 */
#include "win/gsm_setup.h"

#include "ui_gsm_setup.h"

namespace qlx {

TGSMSetup::TGSMSetup(QWidget* parent) : QDialog(parent), ui(new Ui::TGSMSetup) {
  ui->setupUi(this);
}

TGSMSetup::~TGSMSetup() {
  delete ui;
}

}  // namespace qlx
