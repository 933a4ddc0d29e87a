/*
 * Builds the read-out dialog from its generated form and deletes that form with it.
 */
#include "win/upload_type.h"

#include "ui_upload_type.h"

namespace qlx {

TUploadType::TUploadType(QWidget* parent) : QDialog(parent), ui(new Ui::TUploadType) {
  ui->setupUi(this);
}

TUploadType::~TUploadType() {
  delete ui;
}

}  // namespace qlx
