// The command line of qlx_ctl: the options of the whole line and the commands.
#include <cstdio>

#include "common/core/program_info.h"
#include "tools/common/cli_parse.h"
#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/stop_request.h"

namespace qlx::ctl {

int ctl_main(int argc, char** argv) {
  tools::set_program_name("qlx_ctl");
  stop_request_install();
  CLI::App app{"The device workflows of the QLX shell from the command line"};
  Ctl ctl{app, {}, EXIT_OK};
  // The options of the whole line may stand anywhere, also after the command.
  app.fallthrough();
  app.set_version_flag("--version", std::string("qlx_ctl ") + qlx_version());
  auto* iface =
      app.add_option("--iface", ctl.opt.iface,
                     "Interface as the shell names it: \"(PC local)\" (default), an entry of "
                     "serverlist.ini or its name, or PORT:HOST");
  app.add_option("--tcp", ctl.opt.tcp, "A network interface at HOST:PORT")->excludes(iface);
  app.add_option("--home", ctl.opt.home, "Home folder (same as QLX_HOME)");
  app.add_flag("--json", ctl.opt.json, "Print one JSON document as the result");
  app.add_flag("-q,--quiet", ctl.opt.quiet, "Only what went wrong on stderr");
  app.require_subcommand(1);
  register_list(ctl);
  register_identify(ctl);
  register_readout(ctl);
  register_device_commands(ctl);
  register_params(ctl);
  register_collect(ctl);
  register_watch(ctl);
  app.footer(
      "Exit status: 0 success, 1 the operation failed, 2 usage, 3 the device or interface "
      "was not reached.\nDEVICE: NN:SERIAL (net and serial in hex, e.g. 01:00A101) or SERIAL.");
  // The commands run inside the parse, from their callbacks.
  int end = cli_parse(app, argc, argv);
  disconnect();
  if (end >= 0) return end;
  // A stopped command has done its clean-up; it did not do its work.
  if (stop_requested()) {
    fail("stopped");
    if (ctl.exit_code == EXIT_OK) ctl.exit_code = EXIT_FAILED;
  }
  // A script that asked for JSON gets JSON also when the command failed.
  if (ctl.opt.json && ctl.exit_code != EXIT_OK) print_json_failure(ctl.exit_code);
  return ctl.exit_code;
}

}  // namespace qlx::ctl
