// The shell's program entry: every window created once, in a fixed order, then the loop.
#include <cstdio>
#include <string>
#include <vector>

#include "common/core/program_info.h"
#include "driver/link/driver_policy.h"
#include "driver/radio/radio_commands.h"
#include "qtside/qt_program_side.h"
#include "sim/logger/logger_world.h"
#include "sim/transport/sim_transport.h"
#include "win/main/client_driver.h"
#include "win/main/command_line.h"
#include "win/main/main_window.h"
#include "win/main/shell_application.h"
#include "win/main/shell_windows.h"

int main(int argc, char** argv) {
  if (int r = qlx::program_info_option(argc, argv, "qlx_v3shell", qlx::SHELL_HELP); r >= 0)
    return r;
  // A wrong command line ends here, before a display, a settings file or a first-start notice.
  if (!qlx::parse_shell_args(std::vector<std::string>(argv + 1, argv + argc)).ok) {
    std::fprintf(stderr, "qlx_v3shell: wrong command line\n%s", qlx::SHELL_HELP);
    return 2;
  }
  qlx::ShellApplication app(argc, argv);
  qlx::QtProgramSide side;
  // The operator at this shell may run programs, send files and set the clock.
  qlx::set_driver_policy(qlx::policy_operator());
  // The device operations, and the simulated dongles and loggers for QLX_DONGLES=sim.
  qlx::radio_commands_register();
  qlx::sim::sim_loggers_register();
  qlx::register_sim_transport();
  qlx::WindowClientDriver driver;
  std::vector<std::string> args;
  QStringList qargs = QCoreApplication::arguments();
  for (int i = 1; i < qargs.size(); ++i) args.push_back(qargs[i].toStdString());

  qlx::TFormShell form(driver, args);
  if (form.ended()) return form.end_code();
  side.set_history_sink([&form](const std::string& line) { form.history_add(line); });
  qlx::create_shell_windows(&form);
  form.show();
  int code = app.exec();
  side.set_history_sink(nullptr);
  return form.ended() ? form.end_code() : code;
}
