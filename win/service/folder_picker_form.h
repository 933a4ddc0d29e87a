/*
 * Carries a folder path between a caller and a modal run: the caller sets the directory, runs the
 * dialog, and takes directory() back only when result_flag() is 1. The flag starts at 0, so a
 * picker that has not run reads as no choice.
 */
#pragma once
// The folder picker of the setup dialog's data path.
#include <QDialog>
#include <string>

class QFileSystemModel;
namespace Ui {
class TPathSelForm;
}

namespace qlx {

class TPathSelForm : public QDialog {
  Q_OBJECT

 public:
  explicit TPathSelForm(QWidget* parent = nullptr);
  ~TPathSelForm() override;

  void set_directory(const std::string& dir);
  std::string directory() const;
  int result_flag() const { return result_flag_; }

 public slots:
  void FormActivate();
  void DriveComboBoxChange(int index);
  void OKButtonClick();
  void CancelButtonClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ensure_model();

  Ui::TPathSelForm* ui;
  QFileSystemModel* dirs_;
  std::string directory_;
  int result_flag_ = 0;
};

}  // namespace qlx
