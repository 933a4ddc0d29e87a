// qlx_ctl: the device workflows of the shell from the command line, and unattended
// collection from many interfaces.
#include <cstdio>

#include "tools/qlx_ctl/ctl.h"

#ifndef QLX_VERSION
#define QLX_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  CLI::App app{"The device workflows of the QLX shell from the command line"};
  qlx::ctl::Ctl ctl{app, {}, qlx::ctl::EXIT_OK, argc > 0 ? argv[0] : "qlx_ctl"};
  // The options of the whole line may stand anywhere, also after the command.
  app.fallthrough();
  app.set_version_flag("--version", std::string("qlx_ctl ") + QLX_VERSION);
  auto* iface =
      app.add_option("--iface", ctl.opt.iface,
                     "Interface as the shell names it: \"(PC local)\" (default), an entry of "
                     "serverlist.ini or its name, or PORT:HOST");
  app.add_option("--tcp", ctl.opt.tcp, "A network interface at HOST:PORT")->excludes(iface);
  app.add_option("--home", ctl.opt.home, "Home folder (same as QLX_HOME)");
  app.add_flag("--json", ctl.opt.json, "Print one JSON document as the result");
  app.add_flag("-q,--quiet", ctl.opt.quiet, "Only what went wrong on stderr");
  app.require_subcommand(1);
  qlx::ctl::register_list(ctl);
  app.footer(
      "Exit status: 0 success, 1 the operation failed, 2 usage, 3 the device or interface "
      "was not reached.\nDEVICE: NN:SERIAL (net and serial in hex, e.g. 01:00A101) or SERIAL.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int r = app.exit(e);
    qlx::ctl::disconnect();
    return r == 0 ? qlx::ctl::EXIT_OK : qlx::ctl::EXIT_USAGE;
  }
  qlx::ctl::disconnect();
  return ctl.exit_code;
}
