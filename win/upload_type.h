#pragma once
// The question of a read-out: full or incremental; its controls and handlers come with its
// workflow.
#include <QDialog>

namespace Ui {
class TUploadType;
}

namespace qlx {

class TUploadType : public QDialog {
  Q_OBJECT

 public:
  explicit TUploadType(QWidget* parent = nullptr);
  ~TUploadType() override;

 private:
  Ui::TUploadType* ui;
};

}  // namespace qlx
