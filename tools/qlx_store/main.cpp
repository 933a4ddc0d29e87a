// qlx_store: every reading of every logger in one store, from the command line.
#include "common/core/program_info.h"
#include "tools/common/cli_parse.h"
#include "tools/qlx_store/tool.h"

int main(int argc, char** argv) {
  qlx::tools::set_program_name("qlx_store");
  CLI::App app{"The store of readings: ingest read-outs, ask for loggers, series and gaps"};
  // Keeps a reference to app, so app must be declared first. The commands' callbacks refer to this
  // object in turn, and it lives until main returns.
  qlx::storetool::Tool tool{app};
  // The options of the whole line may stand anywhere, also after the command.
  app.fallthrough();
  app.set_version_flag("--version", std::string("qlx_store ") + qlx::qlx_version());
  app.add_option("--db", tool.db,
                 "The store: a SQLite file, or postgresql://[user@]host[:port]/database "
                 "(default: QLX_DB, the Store setting, else DATA/qlx_store.sqlite)");
  app.add_option("--home", tool.home, "Home folder (same as QLX_HOME)");
  app.add_flag("--json", tool.json, "Print one JSON document as the result");
  app.add_flag("-q,--quiet", tool.quiet, "Only what went wrong on stderr");
  app.add_option("--lock-wait", tool.lock_wait_s,
                 "Seconds a writer waits for another on a SQLite file (default 30)")
      ->check(CLI::Range(0, 3600));
  // Exactly one command for each run, so a single callback sets the exit code.
  app.require_subcommand(1);
  // The commands are added after app.fallthrough() because a CLI11 subcommand copies that setting
  // from its parent when it is created.
  qlx::storetool::register_ingest(tool);
  qlx::storetool::register_loggers(tool);
  qlx::storetool::register_series(tool);
  qlx::storetool::register_gaps(tool);
  qlx::storetool::register_readouts(tool);
  qlx::storetool::register_drift(tool);
  qlx::storetool::register_alarms(tool);
  qlx::storetool::register_verify(tool);
  qlx::storetool::register_completeness(tool);
  app.footer("Exit status: 0 success, 1 the store or a file failed, 2 usage.");
  // The chosen command runs inside this call, through its callback. A status of 0 or more ends the
  // program at once; a negative one means that the command's own result counts.
  if (int status = qlx::cli_parse(app, argc, argv); status >= 0) return status;
  return tool.exit_code;
}
