/*
 * Shows report lines in a bounded text view, copies them to a log file, and carries out typed
 * lines. SendClick chooses by the first character: ':' sends the rest to the interface, '>' is
 * handled inside the program, and other text goes to the selected device. Both driver paths set
 * the busy flag, send the command, call list_mode(false), and then report the result with a beep
 * and a line. The free functions forward to the window registered through set_terminal.
 */
#include "win/service/terminal_form.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "common/core/program_side.h"
#include "ui_terminal_form.h"
#include "win/service/echo_settings.h"
#include "win/shared/history.h"
#include "workflows/workflow_host.h"

namespace qlx {
namespace {
// Not owned. The window's destructor resets it, so later calls to the free functions drop their
// lines and do not reach a dead window.
TTerminalForm* g_terminal = nullptr;

// Marks the main window busy for the length of a command so the list poll stays away.
struct BusyMark {
  // The flag is a plain bool without a count, so marks must not be nested: the inner destructor
  // would clear it while the outer command still runs.
  explicit BusyMark(ShellState& s) : s_(s) { s_.workflow_busy = true; }
  ~BusyMark() { s_.workflow_busy = false; }
  ShellState& s_;
};
}  // namespace

void terminal_add(const std::string& text) {
  if (g_terminal) g_terminal->terminal_add(text);
}

void terminal_printf(const char* fmt, ...) {
  // Longer text is cut to 511 characters by vsnprintf.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  terminal_add(buf);
}

void set_terminal(TTerminalForm* t) {
  g_terminal = t;
}

// The result tells only that the text begins with 'e' after spaces; numbers out of range still
// return true and leave the old values. The bytes are read only after valid frames: "e 20 200"
// sets 20 frames but keeps the bytes, because 200 is above 132.
bool echo_setting_apply(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  if (*p != 'e') return false;
  ++p;
  EchoSettings& e = echo_settings();
  char* end = nullptr;
  // Base 0 also accepts hexadecimal and octal, so "0x10" is 16 and "010" is 8.
  long frames = std::strtol(p, &end, 0);
  if (end != p && frames >= 1 && frames <= 999999) {
    e.frames = int(frames);
    p = end;
    long bytes = std::strtol(p, &end, 0);
    if (end != p && bytes >= 1 && bytes <= 132) e.bytes = int(bytes);
  }
  return true;
}

TTerminalForm::TTerminalForm(WorkflowHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(new Ui::TTerminalForm), host_(host) {
  ui->setupUi(this);
  ui->Terminal->setMaximumBlockCount(TERMINAL_MAX_LINES);
  connect(ui->Send, &QPushButton::clicked, this, &TTerminalForm::SendClick);
  connect(ui->TerminalEdit, &QLineEdit::returnPressed, this, &TTerminalForm::SendClick);
  connect(ui->ClearButton, &QPushButton::clicked, this, &TTerminalForm::ClearButtonClick);
  // The window is there to type commands: the edit line, not the read-only log, takes the keys
  // when it opens.
  ui->TerminalEdit->setFocus();
}

TTerminalForm::~TTerminalForm() {
  // Only the registered window clears the pointer; destroying another one must not disconnect it.
  if (g_terminal == this) g_terminal = nullptr;
  if (log_) std::fclose(log_);
  delete ui;
}

void TTerminalForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  open_ = true;
  // The log is created at the first showing and kept open across closing and reopening. If opening
  // it failed, the next showing tries again.
  if (!log_) open_log();
}

void TTerminalForm::closeEvent(QCloseEvent* e) {
  open_ = false;
  QWidget::closeEvent(e);
}

void TTerminalForm::open_log() {
  std::string dir = config().log_folder();
  if (!dir_usable(dir)) make_dirs(dir);
  char buf[64];
  std::snprintf(buf, sizeof buf, "/log_%ld.txt", long(std::time(nullptr)));
  log_path_ = dir + buf;
  log_ = std::fopen(log_path_.c_str(), "w");
  // log_ is null here, so this message can reach only the text view.
  if (!log_) terminal_printf("<ERROR: Can't write '%s'>", log_path_.c_str());
}

void TTerminalForm::terminal_add(std::string text) {
  // Paused lines are lost, not held back: they reach neither the view nor the log.
  if (ui->Pause->isChecked()) return;
  text = history_line_text(std::move(text));
  // Counts along with the view and stops at 300, since from then on each new line pushes out the
  // oldest.
  if (lines_ < TERMINAL_MAX_LINES) ++lines_;
  // The edit drops its first block itself once it holds the maximum.
  ui->Terminal->appendPlainText(QString::fromStdString(text));
  if (log_) {
    std::fputs(text.c_str(), log_);
    std::fputc('\n', log_);
    // Flushed after every line, so the log on disk is current even if the program ends abruptly.
    std::fflush(log_);
  }
}

void TTerminalForm::terminal_printf(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  terminal_add(buf);
}

void TTerminalForm::ClearButtonClick() {
  ui->Terminal->clear();
  lines_ = 0;
}

void TTerminalForm::SendClick() {
  std::string text = ui->TerminalEdit->text().toStdString();
  if (text.empty()) return;
  if (text[0] == ':')
    interface_command(text.substr(1));
  else if (text[0] == '>')
    system_command(text.substr(1));
  else
    device_text(text);
}

// A device is optional here, unlike in device_text: with none selected, the command is sent
// without a select. When there is no interface, the typed line stays in the edit for another try.
void TTerminalForm::interface_command(const std::string& cmd) {
  ShellState& st = host_.state();
  ShellDriver& d = host_.driver();
  if (d.link_status() == -1) {
    terminal_add("<No Interfaces>");
    program_side().beep(Beep::Stop);
    return;
  }
  int r;
  {
    BusyMark busy(st);
    if (st.current_serial == -1) {
      terminal_printf("<Interface CMD: '%s' (No Device selected)>", cmd.c_str());
    } else {
      d.select(st.current_net, st.current_serial);
      terminal_printf("<Interface CMD: '%s' (Device selected: #%06X)>", cmd.c_str(),
                      unsigned(st.current_serial));
    }
    r = d.command(cmd);
    d.list_mode(false);
  }
  ui->TerminalEdit->clear();
  // Only 1 counts as success; other codes are shown as errors.
  if (r == 1) {
    program_side().beep(Beep::Info);
    terminal_add("<OK>");
  } else {
    program_side().beep(Beep::Stop);
    terminal_printf("<ERROR: Code %d>", r);
  }
}

void TTerminalForm::system_command(const std::string& text) {
  terminal_printf("<System CMD: '%s'>", text.c_str());
  if (echo_setting_apply(text)) {
    terminal_printf("Echo: %d Frames / %d Bytes", echo_settings().frames, echo_settings().bytes);
  }
  ui->TerminalEdit->clear();
}

void TTerminalForm::device_text(const std::string& text) {
  ShellState& st = host_.state();
  ShellDriver& d = host_.driver();
  if (st.current_serial == -1) {
    terminal_add("<No Device selected>");
    program_side().beep(Beep::Stop);
    return;
  }
  terminal_printf("<ASCII: '%s' to #%06X>", text.c_str(), unsigned(st.current_serial));
  int r;
  {
    BusyMark busy(st);
    d.select(st.current_net, st.current_serial);
    // The prefix marks the text for the device: typing "hello" sends the command "a hello".
    r = d.command("a " + text);
    d.list_mode(false);
  }
  ui->TerminalEdit->clear();
  if (r == 1) {
    program_side().beep(Beep::Info);
    terminal_printf("->'%s'", text.c_str());
  } else {
    program_side().beep(Beep::Stop);
    terminal_add("<No Reply>");
  }
}

}  // namespace qlx
