// What the main window offers the device workflows: questions, waiting, sounds and viewers.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "common/core/log.h"
#include "win/main/camera_picture_form.h"
#include "win/main/main_window.h"
#include "win/main/text_viewer_form.h"
#include "win/main/upload_type.h"
#include "win/shared/progress_dialog.h"

namespace qlx {

int TFormShell::transfer_wait(const std::string& caption, int mode) {
  return windows_.Transfer ? windows_.Transfer->run(caption, mode) : drv_.status().last_result;
}

int TFormShell::ask(const Question& q) {
  return program_side().show_box(q.icon, q.caption, q.text, q.buttons);
}

int TFormShell::ask_upload_type(const std::string& text) {
  return windows_.UploadType ? windows_.UploadType->ask(text) : UPLOAD_CANCEL;
}

void TFormShell::beep(Beep kind) {
  program_side().beep(kind);
}

void TFormShell::message(int level, const std::string& text) {
  message_box(level, "%s", text.c_str());
}

void TFormShell::pause_ms(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void TFormShell::show_text(const std::string& path, bool modal) {
  TViewForm* v = windows_.ViewForm;
  if (!v) return;
  v->load_file(path);
  if (modal) {
    v->exec();
  } else {
    v->show();
    v->raise();
  }
}

// The viewer that was installed with this program comes first; one on the PATH otherwise.
// It gets the path as its one argument, with no shell in between.
bool TFormShell::start_chart_viewer(const std::string& csv_path) {
  QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("Trendix2");
  QString program =
      QFileInfo(beside).isExecutable() ? beside : QStandardPaths::findExecutable("Trendix2");
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, {QString::fromStdString(csv_path)});
}

bool TFormShell::open_document(const std::string& path) {
  return program_side().open_document(path);
}

void TFormShell::show_picture(const std::string& path) {
  TCamForm* c = windows_.CamForm;
  if (!c) return;
  c->set_path(path);
  if (c->isVisible()) c->FormActivate();
  c->show();
  c->raise();
}

}  // namespace qlx
