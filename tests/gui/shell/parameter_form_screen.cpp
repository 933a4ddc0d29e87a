// A picture of the parameter dialog for the README, taken on the simulator: the shell
// identifies "Office Climate" and opens "Parameters...".
//   xvfb-run -s "-screen 0 1600x900x24" parameter_form_screen DIALOG.png
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "driver/link/driver_policy.h"
#include "driver/radio/radio_commands.h"
#include "qtside/qt_program_side.h"
#include "sim/logger/logger_world.h"
#include "tests/gui/shell/sim_home.h"
#include "win/main/client_driver.h"
#include "win/main/main_window.h"
#include "win/main/shell_windows.h"
#include "win/parameters/parameter_form.h"

using namespace qlx;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: parameter_form_screen DIALOG.png\n");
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
  create_shell_windows(&form);
  form.show();
  auto* list = form.findChild<QListWidget*>("LoggerList");
  (void)QTest::qWaitFor(
      [&] {
        if (!drv.list_complete() && drv.link_status() == 0 && drv.poll_countdown() > 1)
          drv.set_poll_countdown(1);
        return list->count() >= 5;
      },
      30000);
  if (list->count() == 0) return 1;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  form.findChild<QPushButton*>("Identify")->click();
  bool ok = false;
  TParameterForm* dialog = form.windows().ParameterForm;
  QTimer::singleShot(500, [&] {
    ok = dialog->grab().save(argv[1]);
    dialog->reject();
  });
  form.findChild<QPushButton*>("Parameters")->click();
  form.close();
  return ok ? 0 : 1;
}
