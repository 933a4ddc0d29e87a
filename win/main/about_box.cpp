/*
 * Fills the about box and opens its link when the icon or the link text is clicked. The
 * constructor starts with a default link and lets files beside the program replace the icon, the
 * link and a label. The event filter turns mouse releases on the two widgets into
 * ProgramIconClick, which opens the full address rather than the shortened text.
 */
#include "win/main/about_box.h"

#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <cstdio>
#include <cstring>

#include "common/core/config.h"
#include "common/core/program_side.h"
#include "ui_about_box.h"
#include "workflows/shell_state.h"

namespace qlx {
namespace {
std::string strip_line_end(const char* s) {
  std::string t = s;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}
}  // namespace

std::string link_display_text(const std::string& link) {
  size_t p = link.find("://");
  return p == std::string::npos ? link : link.substr(p + 3);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(new Ui::TAboutBox) {
  ui->setupUi(this);
  const std::string& dir = config().exe_dir;
  // Without a home page of its own the box points at the manual beside the program.
  link_ = "file://" + dir + "/QLX_Shell.pdf";
  setWindowTitle(SHELL_TITLE);
  ui->InfoZeile->setText(SHELL_TITLE);
  ui->OKButton->setText("OK");
  std::string bmp = dir + "/about.bmp";
  // ablink.dat is read only when about.bmp exists.
  if (QFile::exists(QString::fromStdString(bmp))) {
    ui->ProgramIcon->setPixmap(QPixmap(QString::fromStdString(bmp)));
    if (FILE* f = std::fopen((dir + "/ablink.dat").c_str(), "r")) {
      // Room for 77 characters, the newline and the terminator.
      char line[ABOUT_LINK_MAX + 2];
      if (std::fgets(line, sizeof line, f)) {
        std::string first = strip_line_end(line);
        // A first line at the end of the file may also lack a newline; the loop then stops at EOF.
        if (std::strchr(line, '\n') == nullptr) {
          // The rest of an overlong first line is not part of the second.
          int c;
          while ((c = std::fgetc(f)) != EOF && c != '\n') {
          }
        }
        link_ = first.substr(0, ABOUT_LINK_MAX);
        char second[128];
        if (std::fgets(second, sizeof second, f)) {
          std::string label = strip_line_end(second);
          // A label of one character or none leaves the form's text in place.
          if (label.size() > 1) ui->ProjektLabel->setText(QString::fromStdString(label));
        }
      }
      std::fclose(f);
    }
  }
  ui->Link->setText(QString::fromStdString(link_display_text(link_)));
  ui->ProgramIcon->installEventFilter(this);
  ui->Link->installEventFilter(this);
  connect(ui->OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

TAboutBox::~TAboutBox() {
  delete ui;
}

bool TAboutBox::eventFilter(QObject* o, QEvent* e) {
  if ((o == ui->ProgramIcon || o == ui->Link) && e->type() == QEvent::MouseButtonRelease) {
    ProgramIconClick();
    // True ends the handling of this release here.
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void TAboutBox::ProgramIconClick() {
  program_side().open_document(link_);
}

void TAboutBox::OKButtonClick() {
  close();
}

}  // namespace qlx
