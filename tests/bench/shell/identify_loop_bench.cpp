// Identify after identify in the shell's window on the simulated world, as a person clicks
// the button: each one selects the device, runs the identify batch and waits for it behind
// the progress dialog. Counts the identifies that did not end identified.
//   bench_identify_loop [COUNT [TIME_SCALE [FRAME_LOSS]]]   (default 2000, 0.05, 0)
// Runs offscreen when there is no display; meant also for a sanitizer build on one core
// beside busy loops, where a batch that ends between two reads of the dialog shows up.
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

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

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const char* scale = argc > 2 ? argv[2] : "0.05";
  double loss = argc > 3 ? std::atof(argv[3]) : 0.0;
  if (qgetenv("DISPLAY").isEmpty() && qgetenv("QT_QPA_PLATFORM").isEmpty())
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  test::prepare_sim_home(home);
  qputenv("QLX_TIME_SCALE", scale);
  set_driver_policy(policy_operator());
  radio_commands_register();
  sim::sim_loggers_register();
  register_sim_transport();
  nlohmann::json world = sim::builtin_world_json();
  world["faults"]["frame_loss"] = loss;
  std::string world_file = home.filePath("world.json").toStdString();
  std::ofstream(world_file) << world.dump();
  qputenv("QLX_DONGLES", ("sim:" + world_file).c_str());

  QApplication app(argc, argv);
  BoxScript script;
  QtProgramSide side;
  side.set_script(&script);
  WindowClientDriver drv;
  TFormShell form(drv, {});
  std::vector<std::string> history;
  side.set_history_sink([&](const std::string& l) {
    form.history_add(l);
    history.push_back(l);
  });
  create_shell_windows(&form);
  form.show();
  auto* list = form.findChild<QListWidget*>("LoggerList");
  if (!QTest::qWaitFor([&] { return list->count() >= 5; }, 120000)) {
    std::fprintf(stderr, "the device list did not fill\n");
    return 1;
  }
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  auto* identify = form.findChild<QPushButton*>("Identify");
  int failures = 0;
  std::map<std::string, int> why;  // the last history line of each failed identify
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < count; ++i) {
    form.state().device_state = 1;
    history.clear();
    // The list may have lost the device for a moment (its HELLOs lost on the air), which
    // leaves the button off until it is heard again: that is no failed identify.
    if (!QTest::qWaitFor([&] { return identify->isEnabled(); }, 60000)) {
      ++failures;
      ++why["(the button stayed off)"];
      continue;
    }
    QTest::mouseClick(identify, Qt::LeftButton);
    if (form.state().device_state != 2) {
      ++failures;
      ++why[history.empty() ? "(no history line)" : history.back()];
    }
  }
  double ms = double(clock.elapsed());
  form.close();
  std::printf("identify loop in the shell on the simulated world (time scale %s, frame loss %g)\n",
              scale, loss);
  std::printf("  %d identifies, %d failures, %.0f ms each on average\n", count, failures,
              count > 0 ? ms / count : 0.0);
  for (const auto& [line, n] : why) std::printf("  %5d x %s\n", n, line.c_str());
  std::printf("  boxes: %s\n", script.problems().empty() ? "none" : script.problems().c_str());
  return 0;
}
