#pragma once
// The built-in text viewer for the CSV and log files of a read-out.
#include <QDialog>
#include <string>

namespace Ui {
class TViewForm;
}

namespace qlx {

class TViewForm : public QDialog {
  Q_OBJECT

 public:
  explicit TViewForm(QWidget* parent = nullptr);
  ~TViewForm() override;

  // Loads a text file into the viewer and shows its path; false when it cannot be read.
  bool load_file(const std::string& path);
  std::string path() const;
  QString text() const;

 public slots:
  void CloseButtClick();
  void OpenButtonClick();
  void OpenButClick();
  void FormActivate() {}

 private:
  Ui::TViewForm* ui;
};

}  // namespace qlx
