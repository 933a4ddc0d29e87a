/*
 * Holds a file path and the picture loaded from it. Call set_path before showing the dialog,
 * because setting a path reads no file.
 */
#pragma once
// The picture window for a camera picture fetched from a network interface.
#include <QDialog>
#include <QPixmap>
#include <string>

namespace Ui {
class TCamForm;
}

namespace qlx {

class TCamForm : public QDialog {
  Q_OBJECT

 public:
  explicit TCamForm(QWidget* parent = nullptr);
  ~TCamForm() override;

  void set_path(const std::string& path) { path_ = path; }
  const std::string& path() const { return path_; }
  bool has_picture() const { return !picture_.isNull(); }

 public slots:
  void FormActivate();
  void CloseButtClick();
  void DirButClick();
  void OpenButtonClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void show_scaled();

  // Owned; deleted in the destructor.
  Ui::TCamForm* ui;
  std::string path_;
  // Full size; null until a load succeeds, and kept when a later one fails.
  QPixmap picture_;
};

}  // namespace qlx
