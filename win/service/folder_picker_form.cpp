/*
 * Lets the user choose a folder in a directory tree, with a combo box that moves the root of the
 * tree to another mounted file system. A click in the tree, a change of drive and set_directory()
 * each store the path in directory_. The buttons set only result_flag_, so directory() gives the
 * last folder chosen even after Cancel.
 */
#include "win/service/folder_picker_form.h"

#include <QFileSystemModel>
#include <QStorageInfo>

#include "ui_folder_picker_form.h"

namespace qlx {

TPathSelForm::TPathSelForm(QWidget* parent)
    : QDialog(parent), ui(new Ui::TPathSelForm), dirs_(new QFileSystemModel(this)) {
  ui->setupUi(this);
  dirs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // The "drives" of this desktop are its mounted file systems.
  QStringList roots{"/"};
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    // "/" is in the list from the start, and a root mounted more than once appears once.
    if (s.isValid() && s.isReady() && !roots.contains(s.rootPath())) roots << s.rootPath();
  }
  // Filled before the signal is connected: the first item becomes current here, which would
  // otherwise call DriveComboBoxChange() and start the model.
  ui->DriveComboBox->addItems(roots);
  connect(ui->DriveComboBox, &QComboBox::currentIndexChanged, this,
          &TPathSelForm::DriveComboBoxChange);
  connect(ui->OKButton, &QPushButton::clicked, this, &TPathSelForm::OKButtonClick);
  connect(ui->CancelButton, &QPushButton::clicked, this, &TPathSelForm::CancelButtonClick);
  connect(ui->DirectoryList, &QTreeView::clicked, this,
          [this](const QModelIndex& i) { directory_ = dirs_->filePath(i).toStdString(); });
}

TPathSelForm::~TPathSelForm() {
  delete ui;
}

// The model starts watching the file system only when the picker is first used.
void TPathSelForm::ensure_model() {
  if (ui->DirectoryList->model() == dirs_) return;
  dirs_->setRootPath("/");
  ui->DirectoryList->setModel(dirs_);
  // Leaves only the name column; this has to follow setModel(), which gives the view its columns.
  for (int c = 1; c < dirs_->columnCount(); ++c) ui->DirectoryList->hideColumn(c);
}

void TPathSelForm::set_directory(const std::string& dir) {
  ensure_model();
  directory_ = dir;
  QModelIndex i = dirs_->index(QString::fromStdString(dir));
  // A path the model cannot find leaves the tree where it is, while directory_ still holds the
  // text as given.
  if (i.isValid()) {
    ui->DirectoryList->setCurrentIndex(i);
    ui->DirectoryList->scrollTo(i);
  }
}

std::string TPathSelForm::directory() const {
  return directory_;
}

void TPathSelForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormActivate();
}

void TPathSelForm::FormActivate() {
  ensure_model();
  setWindowTitle("Path");
  ui->GroupBox1->setTitle("Path");
  ui->CancelButton->setText("Cancel");
  ui->OKButton->setText("OK");
  // Cleared each time the dialog is shown, so closing the window without pressing OK leaves 0.
  result_flag_ = 0;
}

void TPathSelForm::DriveComboBoxChange(int index) {
  // The combo box reports -1 when it has no current item.
  if (index < 0) return;
  ensure_model();
  QString root = ui->DriveComboBox->itemText(index);
  ui->DirectoryList->setRootIndex(dirs_->index(root));
  directory_ = root.toStdString();
}

void TPathSelForm::OKButtonClick() {
  result_flag_ = 1;
  accept();
}

void TPathSelForm::CancelButtonClick() {
  result_flag_ = 0;
  reject();
}

}  // namespace qlx
