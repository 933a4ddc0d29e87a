// Pictures of the network dialog and a sensor scan window for the README, taken on the
// simulator:
//   xvfb-run -s "-screen 0 1600x900x24" device_dialog_screens NETWORK.png SCAN.png
// The home folder is a fresh temporary one; QLX_DONGLES=sim is set here.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "common/formats/d_node.h"
#include "driver/link/driver_policy.h"
#include "driver/radio/radio_commands.h"
#include "qtside/qt_program_side.h"
#include "sim/logger/logger_world.h"
#include "tests/gui/shell/sim_home.h"
#include "win/main/client_driver.h"
#include "win/main/main_window.h"
#include "win/main/shell_windows.h"
#include "win/parameters/network_form.h"
#include "win/sensors/one_wire_scan_form.h"
#include "workflows/identify.h"

using namespace qlx;

namespace {

// Makes the listed device `serial` current and identifies it.
bool identify(TFormShell& form, WindowClientDriver& drv, uint32_t serial) {
  auto* list = form.findChild<QListWidget*>("LoggerList");
  QString tag = QString("#%1]").arg(serial, 6, 16, QChar('0')).toUpper();
  auto row = [&] {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().contains(tag)) return i;
    return -1;
  };
  if (!QTest::qWaitFor(
          [&] {
            if (!drv.list_complete() && drv.link_status() == 0 && drv.poll_countdown() > 1)
              drv.set_poll_countdown(1);
            return row() >= 0;
          },
          30000))
    return false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(row())).center());
  return identify_device(form) == 1;
}

// Grabs the dialog `run` opens once `ready` holds, then closes it.
bool grab_dialog(QDialog& dlg, const char* path, std::function<bool()> ready,
                 std::function<void()> run) {
  bool ok = false;
  auto* t = new QTimer(&dlg);
  t->setInterval(100);
  QObject::connect(t, &QTimer::timeout, &dlg, [&, t] {
    if (!dlg.isVisible() || !ready()) return;
    t->stop();
    ok = dlg.grab().save(path);
    dlg.reject();
  });
  t->start();
  run();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: device_dialog_screens NETWORK.png SCAN.png\n");
    return 2;
  }
  QTemporaryDir home;
  test::prepare_sim_home(home);
  if (qgetenv("QLX_TIME_SCALE").isEmpty()) qputenv("QLX_TIME_SCALE", "0.1");

  QApplication app(argc, argv);
  BoxScript script;
  QtProgramSide side;
  side.set_script(&script);
  set_driver_policy(policy_operator());
  radio_commands_register();
  sim::sim_loggers_register();
  WindowClientDriver drv;
  TFormShell form(drv, {});
  side.set_history_sink([&](const std::string& l) { form.history_add(l); });
  ShellWindows w = create_shell_windows(&form);
  form.show();

  bool ok = identify(form, drv, 0x00B201);
  ok = ok &&
       grab_dialog(
           *w.GSMSetup, argv[1], [] { return true; }, [&] { w.GSMSetup->run(par_state().d_node); });
  ok = ok && identify(form, drv, 0x00A102);
  auto* apply = w.DsScan->findChild<QPushButton*>("ApplyBtn");
  ok = ok && grab_dialog(
                 *w.DsScan, argv[2], [&] { return apply->isEnabled(); },
                 [&] { w.DsScan->run(par_state().d_node); });
  std::fprintf(stderr, "%s\n", ok ? "pictures taken" : "failed");
  form.close();
  return ok ? 0 : 1;
}
