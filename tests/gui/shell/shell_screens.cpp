// Pictures of the main window and the terminal for the README, taken on the simulator:
//   xvfb-run -s "-screen 0 1600x900x24" shell_screens MAIN.png TERMINAL.png
// The home folder is a fresh temporary one; QLX_DONGLES=sim is set here.
#include <QApplication>
#include <QLineEdit>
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
#include "win/client_driver.h"
#include "win/form_shell.h"
#include "win/shell_windows.h"
#include "win/terminal_form.h"

using namespace qlx;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: shell_screens MAIN.png TERMINAL.png\n");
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
  form.resize(980, 560);
  form.show();
  auto* list = form.findChild<QListWidget*>("LoggerList");
  (void)QTest::qWaitFor(
      [&] {
        if (!drv.list_complete() && drv.link_status() == 0 && drv.poll_countdown() > 1)
          drv.set_poll_countdown(1);
        return list->count() >= 5;
      },
      30000);
  QTest::qWait(600);
  if (list->count() > 1) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
  }
  std::fprintf(stderr, "listed %d, current #%06X\n", list->count(),
               unsigned(form.state().current_serial));
  QWidget* term = reinterpret_cast<QWidget*>(form.windows().TerminalForm);
  term->findChild<QLineEdit*>("TerminalEdit")->setText(":I");
  term->findChild<QPushButton*>("Send")->click();
  QTest::qWait(1500);
  term->findChild<QLineEdit*>("TerminalEdit")->setText(">e 100 64");
  term->findChild<QPushButton*>("Send")->click();
  QTest::qWait(300);
  bool ok = form.grab().save(argv[1]) && term->grab().save(argv[2]);
  form.close();
  return ok ? 0 : 1;
}
