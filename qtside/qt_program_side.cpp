/*
 * Carries out the program's requests for boxes, sounds, opening files, history lines and exit with
 * Qt. A script, when set, takes over boxes, beeps, opening and exit before any of that reaches the
 * desktop. Calls may come from other threads: those needing an answer block until the GUI thread
 * has run them, while beeps and history lines are queued without waiting. Queued calls run in the
 * thread this object lives in, so it must belong to the GUI thread. Without an application object,
 * boxes and history lines have fallbacks that need no event loop.
 */
#include "qtside/qt_program_side.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/core/log.h"
#include "qtside/box_sound.h"

namespace qlx {
namespace {

QMessageBox::Icon icon_of(MsgLevel level) {
  switch (level) {
    case MsgLevel::Warning:
      return QMessageBox::Warning;
    case MsgLevel::Error:
    case MsgLevel::Fatal:
      return QMessageBox::Critical;
    case MsgLevel::Question:
      return QMessageBox::Question;
    default:
      return QMessageBox::Information;
  }
}

// escape is the button that Esc or closing the box stands for, and has to be one of buttons.
struct ButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton escape;
};

// For the four sets named here, the escape button leads to the same answer as
// BoxScript::safe_answer.
ButtonSet buttons_of(Buttons b) {
  switch (b) {
    case Buttons::OkCancel:
      return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case Buttons::RetryCancel:
      return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
    case Buttons::YesNo:
      return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case Buttons::YesNoCancel:
      return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    default:
      return {QMessageBox::Ok, QMessageBox::Ok};
  }
}

// Maps Qt's button back to the program's answer code; a result that is none of these buttons
// counts as the safe answer.
int answer_of(int button, Buttons b) {
  switch (button) {
    case QMessageBox::Ok:
      return ANSWER_OK;
    case QMessageBox::Cancel:
      return ANSWER_CANCEL;
    case QMessageBox::Retry:
      return ANSWER_RETRY;
    case QMessageBox::Yes:
      return ANSWER_YES;
    case QMessageBox::No:
      return ANSWER_NO;
    default:
      return BoxScript::safe_answer(b);
  }
}

}  // namespace

// Installs itself as the program side and remembers the one before. Nested objects must therefore
// be destroyed in reverse order, or the destructor would put back a stale pointer.
QtProgramSide::QtProgramSide(QObject* parent) : QObject(parent) {
  previous_ = set_program_side(this);
  // A box with an active window of ours as owner carries only the level word as caption.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::focusWindowChanged, this,
            [](QWindow* w) { message_set_has_owner(w != nullptr); });
    // The signal reports only later changes, so the starting state is set by hand.
    message_set_has_owner(QGuiApplication::focusWindow() != nullptr);
  }
}

QtProgramSide::~QtProgramSide() {
  set_program_side(previous_);
  message_set_has_owner(false);
}

void QtProgramSide::set_history_sink(HistorySink sink) {
  sink_ = std::move(sink);
}
// Held as a bare pointer and never deleted here: the script must outlive its use. Null brings the
// real boxes back.
void QtProgramSide::set_script(BoxScript* script) {
  script_ = script;
}

bool QtProgramSide::on_gui_thread() const {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Tries the script, then stderr when there is no application, then the direct call, and only then
// the hop to the GUI thread.
int QtProgramSide::show_box(MsgLevel level, const std::string& caption, const std::string& text,
                            Buttons buttons) {
  if (script_) return script_->answer(level, caption, text, buttons);
  if (!QCoreApplication::instance()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return BoxScript::safe_answer(buttons);
  }
  // This test must come first: a blocking queued call to one's own thread would deadlock.
  if (on_gui_thread()) return show_box_here(level, caption, text, buttons);
  // Preset so that a call that cannot be delivered still yields a harmless answer. Capturing by
  // reference works because the caller waits until the box is closed.
  int result = BoxScript::safe_answer(buttons);
  QMetaObject::invokeMethod(
      this, [&] { return show_box_here(level, caption, text, buttons); },
      Qt::BlockingQueuedConnection, &result);
  return result;
}

int QtProgramSide::show_box_here(MsgLevel level, const std::string& caption,
                                 const std::string& text, Buttons buttons) {
  ButtonSet set = buttons_of(buttons);
  QMessageBox box(icon_of(level), QString::fromStdString(caption), QString::fromStdString(text),
                  set.buttons, QApplication::activeWindow(),
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
  // Texts carry file names and device replies: never let them be read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setEscapeButton(set.escape);
  // Runs a nested event loop, so other events are handled while the box is open.
  int button = box.exec();
  return answer_of(button, buttons);
}

void QtProgramSide::beep(Beep kind) {
  if (script_) {
    script_->record_beep(kind);
    return;
  }
  if (!QCoreApplication::instance()) return;
  if (on_gui_thread()) {
    play_box_sound(kind);
  } else {
    // The caller does not wait, so kind is captured by value.
    QMetaObject::invokeMethod(
        this, [kind] { play_box_sound(kind); }, Qt::QueuedConnection);
  }
}

namespace {

// The desktop opens a file in the background and tells nobody when it has no program for its
// type: ask first. Without xdg-mime only a missing xdg-open is sure to fail.
bool desktop_has_program_for(const QString& file) {
  const QString query = QStandardPaths::findExecutable("xdg-mime");
  if (query.isEmpty()) return !QStandardPaths::findExecutable("xdg-open").isEmpty();
  const QString type = QMimeDatabase().mimeTypeForFile(file).name();
  QProcess p;
  p.start(query, {"query", "default", type});
  // Bounds how long a stuck query can hold up the GUI thread.
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(1000);
    return true;  // unsure: let the desktop try
  }
  // The query prints the default program for the type; success with empty output means there is
  // none.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
         !p.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool QtProgramSide::open_url_here(const std::string& path) {
  // Web links (about boxes) go to the browser; everything else is a local path.
  const QString p = QString::fromStdString(path);
  const bool web = p.startsWith("http://") || p.startsWith("https://");
  // Folders and web links skip the query, which only concerns file types.
  if (!web && !QFileInfo(p).isDir() && !desktop_has_program_for(p)) return false;
  return QDesktopServices::openUrl(web ? QUrl(p) : QUrl::fromLocalFile(p));
}

bool QtProgramSide::open_on_gui_thread(const std::string& path) {
  if (!QCoreApplication::instance()) return false;
  if (on_gui_thread()) return open_url_here(path);
  // Stays false if the call cannot be delivered.
  bool ok = false;
  QMetaObject::invokeMethod(
      this, [&] { return open_url_here(path); }, Qt::BlockingQueuedConnection, &ok);
  return ok;
}

bool QtProgramSide::open_document(const std::string& path) {
  if (script_) return script_->record_document(path);
  return open_on_gui_thread(path);
}

// With a script this succeeds whatever documents_fail says; that switch affects documents only.
bool QtProgramSide::open_folder(const std::string& path) {
  if (script_) {
    script_->record_folder(path);
    return true;
  }
  return open_on_gui_thread(path);
}

void QtProgramSide::deliver_history(const std::string& line) {
  if (sink_) {
    sink_(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Hands the line to the sink on the GUI thread if there is an application, so the sink needs no
// locking against the GUI. Lines from one thread keep their order in the queue.
void QtProgramSide::history_line(const std::string& line) {
  if (!QCoreApplication::instance() || on_gui_thread()) {
    deliver_history(line);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, line] { deliver_history(line); }, Qt::QueuedConnection);
}

// Does not return to its caller: under a script it throws ProcessExit so a test survives,
// otherwise the process ends.
void QtProgramSide::exit_process(int code) {
  if (script_) throw ProcessExit{code};
  std::fflush(nullptr);
  if (QCoreApplication::instance() && !on_gui_thread()) {
    // Let the event loop end and main return normally; if it does not within a few seconds
    // (a modal loop, a stuck handler), end the process anyway.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
        Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  // On the GUI thread the loop can only end by returning, which this call must not do.
  std::fflush(nullptr);
  // _Exit runs no destructors or exit handlers and need not flush streams, hence the flush before
  // it. Only the low 8 bits are kept: 256 becomes 0 and -1 becomes 255.
  std::_Exit(code & 0xFF);
}

}  // namespace qlx
