#pragma once
// A shell main window on a scripted driver, in a fresh home folder, with recorded boxes.
#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "common/core/config.h"
#include "common/core/program_side.h"
#include "tests/fixtures/scripted_driver.h"
#include "win/main/main_window.h"
#include "win/main/shell_windows.h"

namespace qlx::test {

inline ShellDevice dev(int net, uint32_t serial, int age = 3, int signal = 120, int status = 0) {
  ShellDevice d;
  d.net = uint8_t(net);
  d.serial = serial;
  d.age = age;
  d.best_signal = signal;
  d.best_interface = 0;
  d.addressed_interface = 0;
  d.hello_status = uint8_t(status);
  return d;
}

inline std::vector<std::string> lines_of(const QString& text) {
  std::vector<std::string> out;
  if (text.isEmpty()) return out;
  for (const QString& l : text.split('\n')) out.push_back(l.toStdString());
  return out;
}

// Files put into the home folder before the window is made.
struct ShellFiles {
  const char* serverlist = nullptr;
  const char* ini = nullptr;
};

struct Shell {
  QTemporaryDir home;
  RecordingSide side;
  ProgramSide* previous = nullptr;
  ScriptedDriver drv;
  std::unique_ptr<TFormShell> form;

  explicit Shell(const std::vector<std::string>& args = {}, ShellFiles files = ShellFiles()) {
    qputenv("QLX_HOME", home.path().toUtf8());
    config() = Config{};
    if (files.serverlist) write("serverlist.ini", files.serverlist);
    if (files.ini) write("qlx_v3.ini", files.ini);
    previous = set_program_side(&side);
    form = std::make_unique<TFormShell>(drv, args);
    if (!form->ended()) create_shell_windows(form.get());
  }
  ~Shell() {
    form.reset();
    set_program_side(previous);
  }

  void write(const std::string& name, const std::string& text) const {
    QFile f(home.filePath(QString::fromStdString(name)));
    if (f.open(QIODevice::WriteOnly)) f.write(text.data(), qint64(text.size()));
  }
  QString path(const QString& name) const { return home.filePath(name); }

  // Shows the window and stops its timer, so each test drives the ticks itself.
  void show() {
    form->show();
    QCoreApplication::processEvents();
    if (auto* t = form->findChild<QTimer*>("MainTimer")) t->stop();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) form->MainTimerTimer();
  }
  // Ticks until the next device-list poll has been answered and shown.
  void poll_list() {
    drv.set_poll_countdown(1);
    ticks(1);
  }

  template <class T>
  T* find(const char* name) const {
    return form->findChild<T*>(name);
  }
  QListWidget* list() const { return find<QListWidget>("LoggerList"); }
  std::vector<std::string> history() const {
    return lines_of(find<QPlainTextEdit>("HistoryMemo")->toPlainText());
  }
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const auto& b : side.boxes) out.push_back(b.text);
    return out;
  }
  bool has_box(const std::string& text) const {
    for (const auto& b : side.boxes) {
      if (b.text == text) return true;
    }
    return false;
  }
};

}  // namespace qlx::test
