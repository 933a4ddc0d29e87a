#pragma once
// The about box: program title and the link, both replaceable by files beside the program.
#include <QDialog>
#include <string>

namespace Ui {
class TAboutBox;
}

namespace qlx {

constexpr size_t ABOUT_LINK_MAX = 77;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

  const std::string& link_address() const { return link_; }

 public slots:
  void ProgramIconClick();
  void OKButtonClick();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  Ui::TAboutBox* ui;
  std::string link_;
};

// The link as shown: without its leading scheme ("https://" and the like).
std::string link_display_text(const std::string& link);

}  // namespace qlx
