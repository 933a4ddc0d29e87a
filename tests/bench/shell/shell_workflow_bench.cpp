// The device workflows in the shell's window on the simulated world, traced: the longest
// stretch the user-interface thread spends in one event during an identify, a full read-out
// and a clear, and how long after the last byte of a 256 KiB memory the conversion is done
// and the chart viewer started.
//   xvfb-run bench_shell_workflows [TIME_SCALE [CONV_BITS]]   (default 0.2, 2; time scale 1
//   is the simulator's real timing, conv_bits 3 adds the text viewer). It needs a display: the
//   viewer it starts ends with it.
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <fstream>

#include "driver/link/driver_policy.h"
#include "driver/radio/radio_commands.h"
#include "qtside/qt_program_side.h"
#include "sim/dongle/world.h"
#include "sim/logger/logger_world.h"
#include "sim/transport/sim_transport.h"
#include "tests/gui/shell/shell_fixture.h"
#include "win/main/client_driver.h"
#include "win/main/main_window.h"
#include "win/main/shell_windows.h"

using namespace qlx;

namespace {

// The event loop's own view: a 5 ms timer that cannot fire while the thread is held up by an
// event (a modal dialog's nested loop keeps it firing, as the window keeps working then).
struct Probe {
  QElapsedTimer clock;
  qint64 last = -1, longest = 0;
  int over_50 = 0;
  QTimer timer;
  Probe() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      qint64 now = clock.elapsed();
      if (last >= 0) {
        qint64 gap = now - last;
        if (gap > longest) longest = gap;
        if (gap > 50) ++over_50;
      }
      last = now;
    });
    clock.start();
    timer.start();
  }
  void reset() {
    last = -1;
    longest = 0;
    over_50 = 0;
  }
};

// The window, with the moments of the last byte and of the viewer's start taken.
class TimedShell : public TFormShell {
 public:
  using TFormShell::TFormShell;
  QElapsedTimer clock;
  qint64 wait_end = -1, after_last_byte = -1;
  int transfer_wait(const std::string& caption, int mode) override {
    int r = TFormShell::transfer_wait(caption, mode);
    wait_end = clock.elapsed();
    return r;
  }
  qint64 text_ms = -1;
  void show_text(const std::string& path, bool modal) override {
    qint64 t0 = clock.elapsed();
    TFormShell::show_text(path, modal);
    text_ms = clock.elapsed() - t0;
  }
  bool start_chart_viewer(const std::string& csv) override {
    bool ok = TFormShell::start_chart_viewer(csv);
    after_last_byte = clock.elapsed() - wait_end;
    return ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("DISPLAY").isEmpty()) {
    std::fprintf(stderr, "bench_shell_workflows: run it under xvfb-run (it starts Trendix2)\n");
    return 2;
  }
  const char* scale = argc > 1 ? argv[1] : "0.2";
  QTemporaryDir home;
  test::prepare_sim_home(home);
  qputenv("QLX_TIME_SCALE", scale);
  // The built-in world with the office logger's 256 KiB memory full to the last byte.
  set_driver_policy(policy_operator());
  radio_commands_register();
  sim::sim_loggers_register();
  register_sim_transport();
  nlohmann::json world = sim::builtin_world_json();
  for (auto& d : world["devices"])
    if (d.value("name", "") == "Office Climate") {
      d["fill"] = 262144;
      d["read_pos"] = 0;
      d["record_live"] = false;
    }
  std::string world_file = home.filePath("world.json").toStdString();
  std::ofstream(world_file) << world.dump();
  qputenv("QLX_DONGLES", ("sim:" + world_file).c_str());
  // Only the chart viewer unless asked: its start is what is timed.
  std::ofstream(home.filePath("qlx_v3.ini").toStdString())
      << "+I QLX_V3 c\n"
      << (argc > 2 ? argv[2] : "2") << "\t conv_bits\n";

  QApplication app(argc, argv);
  BoxScript script;
  QtProgramSide side;
  side.set_script(&script);
  WindowClientDriver drv;
  TimedShell form(drv, {});
  side.set_history_sink([&](const std::string& l) { form.history_add(l); });
  create_shell_windows(&form);
  form.show();
  auto* list = form.findChild<QListWidget*>("LoggerList");
  if (!QTest::qWaitFor([&] { return list->count() >= 5; }, 120000)) {
    std::fprintf(stderr, "the device list did not fill\n");
    return 1;
  }
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  Probe probe;
  form.clock.start();
  struct Step {
    const char* name;
    const char* button;
    qint64 ms = 0, gap = 0;
    int over = 0;
  } steps[] = {{"identify", "Identify"}, {"full read-out", "Upload"}, {"clear", "NewMeasure"}};
  for (Step& s : steps) {
    if (std::string(s.button) == "NewMeasure") {
      script.expect("Sure to Clear Logger", ANSWER_OK);
      script.expect("Sure to Clear Logger", ANSWER_OK);
    }
    probe.reset();
    qint64 t0 = form.clock.elapsed();
    QTest::mouseClick(form.findChild<QPushButton*>(s.button), Qt::LeftButton);
    s.ms = form.clock.elapsed() - t0;
    s.gap = probe.longest;
    s.over = probe.over_50;
  }
  form.close();

  std::printf("workflows in the shell on the simulated world (time scale %s, conv_bits %s)\n",
              scale, argc > 2 ? argv[2] : "2");
  for (const Step& s : steps)
    std::printf(
        "  %-14s %7lld ms, longest gap between 5 ms ticks of the event loop %3lld ms, "
        "%d gaps over 50 ms\n",
        s.name, s.ms, s.gap, s.over);
  std::printf(
      "  after the last byte of the 256 KiB memory: conversion done and Trendix2 started "
      "in %lld ms (of which 500 ms the pause before the viewer)\n",
      form.after_last_byte);
  if (form.text_ms >= 0) std::printf("  the CSV into the text viewer: %lld ms\n", form.text_ms);
  std::printf("  read-out complete: %s\n", form.state().last_error == 0 ? "yes" : "NO");
  std::printf("  boxes: %s\n",
              script.problems().empty() ? "as expected" : script.problems().c_str());
  return 0;
}
