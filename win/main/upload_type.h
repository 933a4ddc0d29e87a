#pragma once
// The question of a read-out: everything, only what is new, or nothing.
#include <QDialog>
#include <string>

namespace Ui {
class TUploadType;
}

namespace qlx {

class TUploadType : public QDialog {
  Q_OBJECT

 public:
  explicit TUploadType(QWidget* parent = nullptr);
  ~TUploadType() override;

  // Shows the question modally: UPLOAD_FULL, UPLOAD_INCREMENTAL or UPLOAD_CANCEL.
  int ask(const std::string& question);
  int choice() const { return choice_; }
  QString question() const;

 public slots:
  void FormActivate();
  void FullUploadClick();
  void IncrementalUploadClick();
  void CancelClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void choose(int c);

  Ui::TUploadType* ui;
  int choice_ = 2;
};

}  // namespace qlx
