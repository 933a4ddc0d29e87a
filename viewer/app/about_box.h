#pragma once
// The about box: the viewer title, an optional picture and the project link from
// "ablink.dat" in the program's directory.
#include <QDialog>
#include <memory>

namespace Ui {
class AboutBox;
}

namespace qlx {

struct AboutLink {
  QString url;      // empty: no link
  QString shown;    // the url without its scheme prefix
  QString project;  // second line of the file
};
// Reads "ablink.dat" of the directory; without the file the link is `fallback_url`.
AboutLink about_link(const QString& dir, const QString& fallback_url = QString());

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  // `default_url` is the link shown when the directory has no "ablink.dat".
  AboutBox(const QString& exe_dir, const QString& default_url, QWidget* parent = nullptr);
  ~AboutBox() override;
  const AboutLink& link() const { return link_; }

 private slots:
  void LinkClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::AboutBox> ui;
  AboutLink link_;
};

}  // namespace qlx
