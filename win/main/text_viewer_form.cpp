/*
 * Shows a text file in a read-only style dialog with a fixed-width font and hands its folder or
 * the file itself to the system on request. load_file reads the whole file into text_, then
 * append_piece moves it into the editor in steps, with loaded_ as the position reached. The path
 * label doubles as the stored path that the open buttons use.
 */
#include "win/main/text_viewer_form.h"

#include <QFile>
#include <QFontDatabase>
#include <QTextCursor>
#include <QTimer>

#include "common/core/log.h"
#include "ui_text_viewer_form.h"
#include "win/main/path_text.h"

namespace qlx {

TViewForm::TViewForm(QWidget* parent) : QDialog(parent), ui(new Ui::TViewForm) {
  ui->setupUi(this);
  ui->Edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  connect(ui->CloseButt, &QPushButton::clicked, this, &TViewForm::CloseButtClick);
  connect(ui->OpenButton, &QPushButton::clicked, this, &TViewForm::OpenButtonClick);
  connect(ui->OpenBut, &QPushButton::clicked, this, &TViewForm::OpenButClick);
}

TViewForm::~TViewForm() {
  delete ui;
}

bool TViewForm::load_file(const std::string& path) {
  QFile f(QString::fromStdString(path));
  ui->ViewLabel->setText(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) {
    ui->Edit->clear();
    return false;
  }
  text_ = QString::fromLocal8Bit(f.readAll());
  ui->Edit->clear();
  // A timer left over from the previous file still carries the old number, so its append_piece
  // returns without mixing texts.
  ++generation_;
  loaded_ = 0;
  append_piece(generation_);
  return true;
}

// A read-out's CSV has tens of thousands of lines: laid out in one go it would hold the
// window up, so it goes in piece by piece, one piece per turn of the event loop.
void TViewForm::append_piece(int generation) {
  if (generation != generation_ || loaded_ >= text_.size()) return;
  constexpr qsizetype PIECE = 32768;
  qsizetype end = loaded_ + PIECE;
  if (end < text_.size()) {
    // The piece runs on to the next line feed, so no line is split: with one at 32790, the first
    // piece ends at 32791. Without a further line feed it takes the rest.
    qsizetype lf = text_.indexOf('\n', end);
    end = lf < 0 ? text_.size() : lf + 1;
  } else {
    end = text_.size();
  }
  // A cursor of its own on the document leaves the user's cursor and selection alone while text is
  // added.
  QTextCursor c(ui->Edit->document());
  c.movePosition(QTextCursor::End);
  c.insertText(text_.mid(loaded_, end - loaded_));
  if (loaded_ == 0) ui->Edit->moveCursor(QTextCursor::Start);
  loaded_ = end;
  if (loaded_ < text_.size())
    QTimer::singleShot(0, this, [this, generation] { append_piece(generation); });
}

bool TViewForm::loading() const {
  return loaded_ < text_.size();
}

std::string TViewForm::path() const {
  return ui->ViewLabel->text().toStdString();
}
QString TViewForm::text() const {
  return ui->Edit->toPlainText();
}

QString TViewForm::file_text() const {
  return text_;
}

void TViewForm::CloseButtClick() {
  close();
}

void TViewForm::OpenButtonClick() {
  std::string folder = folder_of(path());
  if (!program_side().open_folder(folder)) message_box(3, "Open '%s' failed!", folder.c_str());
}

void TViewForm::OpenButClick() {
  std::string p = path();
  if (!program_side().open_document(p)) message_box(3, "Open '%s' failed!", p.c_str());
}

}  // namespace qlx
