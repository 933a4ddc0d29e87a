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

  // Loads a text file into the viewer and shows its path; false when it cannot be read. A
  // long file fills in while the event loop runs on (loading() until it is all there).
  bool load_file(const std::string& path);
  bool loading() const;
  std::string path() const;
  // What the viewer shows so far, and the whole file.
  QString text() const;
  QString file_text() const;

 public slots:
  void CloseButtClick();
  void OpenButtonClick();
  void OpenButClick();
  void FormActivate() {}

 private:
  void append_piece(int generation);

  Ui::TViewForm* ui;
  QString text_;
  qsizetype loaded_ = 0;
  int generation_ = 0;
};

}  // namespace qlx
