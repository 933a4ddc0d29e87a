/*
 * Asks a modal question with three answers and returns the chosen one. Showing the dialog resets
 * choice_ to cancel, a button then overwrites it, and ask() reads it once exec() is back. The
 * dialog's own result code is not used.
 */
#include "win/main/upload_type.h"

#include "common/core/program_side.h"
#include "ui_upload_type.h"
#include "workflows/workflow_host.h"

namespace qlx {

TUploadType::TUploadType(QWidget* parent) : QDialog(parent), ui(new Ui::TUploadType) {
  ui->setupUi(this);
  setModal(true);
  connect(ui->FullUpload, &QPushButton::clicked, this, &TUploadType::FullUploadClick);
  connect(ui->IncrementalUpload, &QPushButton::clicked, this, &TUploadType::IncrementalUploadClick);
  connect(ui->Cancel, &QPushButton::clicked, this, &TUploadType::CancelClick);
}

TUploadType::~TUploadType() {
  delete ui;
}

int TUploadType::ask(const std::string& question) {
  ui->Question->setText(QString::fromStdString(question));
  exec();
  return choice_;
}

QString TUploadType::question() const {
  return ui->Question->text();
}

void TUploadType::showEvent(QShowEvent* e) {
  // Runs inside exec(), so each ask() starts from fresh captions, focus and answer.
  QDialog::showEvent(e);
  FormActivate();
}

// Closing the box any other way than by a button counts as Cancel.
void TUploadType::FormActivate() {
  setWindowTitle("Upload Type");
  ui->FullUpload->setText("&Full");
  ui->IncrementalUpload->setText("&Incremental");
  ui->Cancel->setText("&Cancel");
  choice_ = UPLOAD_CANCEL;
  ui->FullUpload->setFocus();
  program_side().beep(Beep::Question);
}

void TUploadType::choose(int c) {
  // Stored before the dialog closes. Even Cancel goes through accept(), because only choice_ tells
  // the answers apart.
  choice_ = c;
  accept();
}

void TUploadType::FullUploadClick() {
  choose(UPLOAD_FULL);
}
void TUploadType::IncrementalUploadClick() {
  choose(UPLOAD_INCREMENTAL);
}
void TUploadType::CancelClick() {
  choose(UPLOAD_CANCEL);
}

}  // namespace qlx
