#pragma once
// The shell's main window for GUI tests, screenshot programs and benchmarks, in a fresh home
// folder: `Shell` on a scripted driver with recorded boxes, `SimShell` on the program's real
// driver client and the simulated dongles and loggers of the built-in world. Also the waits
// for a modal window that a case works while it is open.
#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core/config.h"
#include "common/core/program_side.h"
#include "driver/link/driver_policy.h"
#include "driver/radio/radio_commands.h"
#include "qtside/box_script.h"
#include "qtside/qt_program_side.h"
#include "sim/dongle/air.h"
#include "sim/logger/logger_world.h"
#include "sim/logger/sim_logger.h"
#include "sim/transport/sim_transport.h"
#include "tests/fixtures/scripted_driver.h"
#include "win/main/client_driver.h"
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

inline std::vector<std::string> items_of(const QListWidget* l) {
  std::vector<std::string> out;
  for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
  return out;
}

// Runs `step` once the modal window now being opened is showing, inside the timer that saw it.
inline void when_shown(QWidget* d, std::function<void()> step) {
  auto* t = new QTimer(d);
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, d, [d, t, step] {
    if (!d->isVisible()) return;
    t->stop();
    t->deleteLater();
    step();
  });
  t->start();
}

// Runs `step` from the event queue once the modal window now being opened is showing and
// `ready` holds: timers that the step waits for still fire, and a step the driver runs from
// inside its own wait for the link does not have to wait itself.
inline void when_ready(QWidget* d, std::function<bool()> ready, std::function<void()> step) {
  auto* t = new QTimer(d);
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, d, [d, t, ready, step] {
    if (!d->isVisible() || (ready && !ready())) return;
    t->stop();
    t->deleteLater();
    QMetaObject::invokeMethod(d, step, Qt::QueuedConnection);
  });
  t->start();
}

// What a case reads off the main window.
struct ShellView {
  std::unique_ptr<TFormShell> form;

  template <class T>
  T* find(const char* name) const {
    return form->findChild<T*>(name);
  }
  QListWidget* list() const { return find<QListWidget>("LoggerList"); }
  std::vector<std::string> list_lines() const { return items_of(list()); }
  std::vector<std::string> history() const {
    return lines_of(find<QPlainTextEdit>("HistoryMemo")->toPlainText());
  }
  bool has_history(const std::string& part) const {
    for (const std::string& l : history())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Files put into the home folder before the window is made.
struct ShellFiles {
  const char* serverlist = nullptr;
  const char* ini = nullptr;
};

struct Shell : ShellView {
  QTemporaryDir home;
  RecordingSide side;
  ProgramSide* previous = nullptr;
  ScriptedDriver drv;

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

// A fresh home folder for a shell run on the simulated dongles: a configuration file and,
// unless told otherwise, a server list with a local daemon, so no first-start boxes come up.
inline void prepare_sim_home(const QTemporaryDir& home, bool server_list = true) {
  qputenv("QLX_HOME", home.path().toUtf8());
  qputenv("QLX_DONGLES", "sim");
  auto write = [&](const char* name, const char* text) {
    QFile f(home.filePath(name));
    if (f.open(QIODevice::WriteOnly)) f.write(text);
  };
  write("qlx_v3.ini", "+I QLX_V3 c\n");
  if (server_list) write("serverlist.ini", "5000:127.0.0.1:local_netd\n");
}

struct SimShellSetup {
  // The home's server list names a local daemon.
  bool server_list = true;
  // QLX_TIME_SCALE unless one is set already (the pictures run nearer the demo's pace).
  const char* time_scale = nullptr;
};

// The program as it starts: boxes answered by `script`, the operator's driver policy, the
// device operations, the simulated dongles and loggers, the driver client. The window comes
// with open().
struct SimShell : ShellView {
  QTemporaryDir home;
  std::unique_ptr<BoxScript> script = std::make_unique<BoxScript>();
  std::unique_ptr<QtProgramSide> side;
  std::unique_ptr<WindowClientDriver> drv;
  // The window's timer is stopped and the waits below tick it.
  bool by_hand = false;

  explicit SimShell(SimShellSetup setup = SimShellSetup()) {
    prepare_sim_home(home, setup.server_list);
    if (setup.time_scale && qgetenv("QLX_TIME_SCALE").isEmpty())
      qputenv("QLX_TIME_SCALE", setup.time_scale);
    side = std::make_unique<QtProgramSide>();
    side->set_script(script.get());
    set_driver_policy(policy_operator());
    radio_commands_register();
    sim::sim_loggers_register();
    register_sim_transport();
    drv = std::make_unique<WindowClientDriver>();
  }
  ~SimShell() { shut_down(); }

  // Makes the main window with every window of the shell and shows it (at `size` when one is
  // given). `ticks_by_hand`: its timer stops, so a case decides when a tick happens.
  void open(bool ticks_by_hand = true, QSize size = QSize()) {
    by_hand = ticks_by_hand;
    form = std::make_unique<TFormShell>(*drv, std::vector<std::string>{});
    side->set_history_sink([this](const std::string& l) {
      if (form) form->history_add(l);
    });
    create_shell_windows(form.get());
    if (size.isValid()) form->resize(size);
    form->show();
    if (by_hand) {
      if (auto* t = find<QTimer>("MainTimer")) t->stop();
    }
  }
  void close() {
    if (form) form->close();
    form.reset();
  }
  // The window, then the driver client, then the boxes' side.
  void shut_down() {
    close();
    drv.reset();
    side.reset();
  }

  // Waits for `done`, asking for the device list sooner than every 12 ticks but never over a
  // poll whose answer is pending, and ticking the window when that is done by hand.
  bool wait_for(const std::function<bool()>& done, int ms = 30000) {
    return QTest::qWaitFor(
        [&] {
          if (!drv->list_complete() && drv->link_status() == 0 && drv->poll_countdown() > 1)
            drv->set_poll_countdown(1);
          if (by_hand) form->MainTimerTimer();
          return done();
        },
        ms);
  }
  // Ticks the window until the driver's batch has ended.
  bool wait_idle(int ms = 20000) {
    return QTest::qWaitFor(
        [&] {
          if (by_hand) form->MainTimerTimer();
          return drv->link_status() == 0;
        },
        ms);
  }

  // The line of the device list that shows `serial`, or -1.
  int row_of(uint32_t serial) const {
    QString tag = QString("#%1]").arg(serial, 6, 16, QChar('0')).toUpper();
    QListWidget* l = list();
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->text().contains(tag)) return i;
    return -1;
  }
  void click_row(int row) const {
    QListWidget* l = list();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
  }
  // Waits until `serial` is listed and clicks its line; true once it is the current device.
  bool select(uint32_t serial, int ms = 30000) {
    if (!wait_for([&] { return row_of(serial) >= 0; }, ms)) return false;
    click_row(row_of(serial));
    return uint32_t(form->state().current_serial) == serial;
  }

  // The simulated world behind the dongles in use.
  static sim::World& world() { return dynamic_cast<SimTransport&>(dongle_transport()).world(); }
  // Runs `fn` on the simulated logger `serial` on the air's own thread.
  static void with_logger(uint32_t serial, const std::function<void(sim::SimLogger&)>& fn) {
    sim::Air& a = world().air();
    a.call([&] {
      for (int i = 0; i < a.device_count(); ++i)
        if (auto* l = dynamic_cast<sim::SimLogger*>(&a.device(i)); l && l->serial() == serial)
          fn(*l);
    });
  }
};

}  // namespace qlx::test
