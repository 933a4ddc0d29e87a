/*
 * Fills the dialog from its generated form, which it owns.
 */
#include "win/dsscanform.h"

#include "ui_dsscanform.h"

namespace qlx {

TDsScan::TDsScan(QWidget* parent) : QDialog(parent), ui(new Ui::TDsScan) {
  ui->setupUi(this);
}

TDsScan::~TDsScan() {
  delete ui;
}

}  // namespace qlx
