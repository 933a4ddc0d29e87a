/*
 * Fills the about dialog from two optional files beside the program, a text file with the link and
 * a picture, and opens the link on a click. The link is read and checked once, before the widgets
 * are set up, so a click has only an empty url to rule out. A QLabel has no clicked signal, so
 * picture and link pass their mouse events through the dialog's event filter.
 */
#include "viewer/app/about_box.h"

#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

#include "common/core/program_side.h"
#include "ui_about_box.h"
#include "viewer/app/viewer_settings.h"

namespace qlx {

AboutLink about_link(const QString& dir, const QString& fallback_url) {
  AboutLink l;
  QFile f(dir + "/ablink.dat");
  if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    l.url = QString::fromUtf8(f.readLine(200)).trimmed().left(77);
    l.project = QString::fromUtf8(f.readLine(400)).trimmed();
  } else {
    l.url = fallback_url;
  }
  // The link is handed to the desktop: only web addresses are opened.
  QUrl u(l.url);
  // An address without a scheme, such as a bare host name, is dropped here too, and the fallback
  // has to pass the same test.
  if (!l.url.isEmpty() && (!u.isValid() || (u.scheme() != "http" && u.scheme() != "https")))
    l.url.clear();
  l.shown = l.url.startsWith("http://")    ? l.url.mid(7)
            : l.url.startsWith("https://") ? l.url.mid(8)
                                           : l.url;
  return l;
}

AboutBox::AboutBox(const QString& exe_dir, const QString& default_url, QWidget* parent)
    : QDialog(parent), ui(new Ui::AboutBox), link_(about_link(exe_dir, default_url)) {
  ui->setupUi(this);
  ui->Title->setText(QString("<b>%1</b>").arg(VIEWER_TITLE));
  QPixmap pic(exe_dir + "/about.bmp");
  ui->Picture->setVisible(!pic.isNull());
  if (!pic.isNull()) ui->Picture->setPixmap(pic);
  ui->Link->setTextFormat(Qt::PlainText);
  ui->Link->setText(link_.shown);
  ui->Link->setVisible(!link_.url.isEmpty());
  ui->Project->setTextFormat(Qt::PlainText);
  ui->Project->setText(link_.project);
  ui->Project->setVisible(!link_.project.isEmpty());
  ui->Picture->installEventFilter(this);
  ui->Link->installEventFilter(this);
  connect(ui->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

// Defined here, where Ui::AboutBox is a complete type; the unique_ptr in the header could not
// delete it otherwise.
AboutBox::~AboutBox() = default;

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      (watched == ui->Picture || watched == ui->Link)) {
    LinkClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void AboutBox::LinkClick() {
  if (!link_.url.isEmpty()) program_side().open_document(link_.url.toStdString());
}

}  // namespace qlx
