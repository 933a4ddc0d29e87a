// qlx_netd: the local driver over this machine's dongles (real or simulated), for scripts
// and tests on standard input and output, or served to one network client at a time.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "common/core/log.h"
#include "common/core/program_info.h"
#include "tools/common/cli_parse.h"
#include "tools/common/tool_messages.h"
#include "tools/qlx_netd/netd_options.h"
#include "tools/qlx_netd/stdio_mode.h"
#include "tools/qlx_netd/tcp_server.h"

int main(int argc, char** argv) {
  qlx::tools::set_program_name("qlx_netd");
  qlx::NetdOptions opt;
  CLI::App app{"Runs the interface driver over the local dongles."};
  app.add_flag("--stdio", opt.stdio, "Command lines from stdin, report lines to stdout");
  auto* sim = app.add_option("--sim", opt.world_file,
                             "Simulated dongles: the built-in world, or the world file given")
                  ->expected(0, 1);
  app.add_option("--allow-exec", opt.allow_exec, "A program that X may run (repeatable)");
  app.add_option("--fetch-dir", opt.fetch_dir, "The folder below which G may send files");
  // Further modes add their options here and their branch below.
  std::string listen = "127.0.0.1:5000";
  bool camera = false;
  app.add_option("--listen", listen, "Serve over TCP on ADDR:PORT (default 127.0.0.1:5000)");
  app.add_flag("--camera", camera, "Answer as a camera interface (simulated with --sim)");
  app.set_version_flag("--version", std::string("qlx_netd ") + qlx::qlx_version());
  if (int status = qlx::cli_parse(app, argc, argv); status >= 0) return status;
  opt.sim = sim->count() > 0;

  if (!opt.stdio) {
    // A daemon has no results on stdout: what it says about itself goes to stderr (the
    // journal keeps both).
    qlx::log_set_console(stderr);
    if (!qlx::netd_prepare(opt)) return 1;
    return qlx::run_tcp_mode(opt, listen, camera);
  }
  // Stdout carries the reports alone: everything else that would print there (the log's
  // console echo) goes to stderr.
  int report_fd = dup(1);
  dup2(2, 1);
  FILE* out = fdopen(report_fd, "w");
  if (!qlx::netd_prepare(opt)) return 1;
  if (opt.stdio) return qlx::run_stdio(opt, std::cin, out);
  return 2;
}
