/*
 * Builds the scan dialog from its generated form and deletes that form with it.
 */
#include "win/w2scanform.h"

#include "ui_w2scanform.h"

namespace qlx {

TW2Scan::TW2Scan(QWidget* parent) : QDialog(parent), ui(new Ui::TW2Scan) {
  ui->setupUi(this);
}

TW2Scan::~TW2Scan() {
  delete ui;
}

}  // namespace qlx
