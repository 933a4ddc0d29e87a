/*
 * Shows a JPEG file scaled to the window. Each show event reads the file at path_ again, and a
 * resize only rescales the picture kept in memory. The buttons close the window, open the
 * picture's folder or open the file itself.
 */
#include "win/main/camera_picture_form.h"

#include <QFile>

#include "common/core/log.h"
#include "ui_camera_picture_form.h"
#include "win/main/path_text.h"

namespace qlx {

TCamForm::TCamForm(QWidget* parent) : QDialog(parent), ui(new Ui::TCamForm) {
  ui->setupUi(this);
  connect(ui->CloseButt, &QPushButton::clicked, this, &TCamForm::CloseButtClick);
  connect(ui->DirBut, &QPushButton::clicked, this, &TCamForm::DirButClick);
  connect(ui->OpenButton, &QPushButton::clicked, this, &TCamForm::OpenButtonClick);
}

TCamForm::~TCamForm() {
  delete ui;
}

void TCamForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormActivate();
}

void TCamForm::FormActivate() {
  ui->ViewLabel->setText(QString::fromStdString(path_));
  QFile f(QString::fromStdString(path_));
  if (!f.open(QIODevice::ReadOnly)) {
    message_box(3, "Image '%s' not found!", path_.c_str());
    return;
  }
  QByteArray bytes = f.readAll();
  // Decoding into a local keeps the earlier picture_ when the new file turns out to be bad.
  QPixmap p;
  // A cut-off transfer leaves a stub file; it is reported rather than shown.
  if (bytes.size() < 256 || !p.loadFromData(bytes, "JPEG")) {
    message_box(3, "Image '%s' File Error!", path_.c_str());
    return;
  }
  picture_ = p;
  show_scaled();
}

void TCamForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  show_scaled();
}

void TCamForm::show_scaled() {
  // A resize can arrive before any picture is loaded.
  if (picture_.isNull()) return;
  // Scaling starts from the full picture, so repeated resizes lose no detail; 640x480 in a 320x320
  // area becomes 320x240.
  ui->Grafik->setPixmap(
      picture_.scaled(ui->Grafik->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TCamForm::CloseButtClick() {
  close();
}

void TCamForm::DirButClick() {
  std::string folder = folder_of(path_);
  if (!program_side().open_folder(folder)) message_box(3, "Open '%s' failed!", folder.c_str());
}

void TCamForm::OpenButtonClick() {
  if (!program_side().open_document(path_)) message_box(3, "Open '%s' failed!", path_.c_str());
}

}  // namespace qlx
