#pragma once
// What the commands of qlx_store share: the options of the whole line, the exit statuses, the
// store opened once, messages, and the registration of each command.
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "store/sql_db.h"
#include "tools/common/tool_messages.h"

namespace qlx::storetool {

// Exit statuses, as the other tools.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;  // the store or a file could not be read or written
constexpr int EXIT_USAGE = 2;   // the command line was wrong

struct Tool {
  explicit Tool(CLI::App& a) : app(a) {}
  CLI::App& app;
  std::string db;    // --db, empty: QLX_DB, the Store setting or the default file
  std::string home;  // --home, as QLX_HOME
  bool json = false;
  bool quiet = false;
  int lock_wait_s = 30;
  int exit_code = EXIT_OK;
  std::unique_ptr<store::SqlDb> store;
};

// Applies --home and reads the settings, once.
void tool_init(Tool& tool);
// The store, opened on first use; nullptr after a message when it cannot be opened.
store::SqlDb* open_store(Tool& tool);
// "qlx_store: ..." on stderr.
using tools::fail;
// A line for the person watching (stderr), left out with -q.
void note(const Tool& tool, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
using tools::print_json;
// The logger argument as the store names it; false after a message.
bool logger_arg(const std::string& text, std::string& serial);

// Runs a query command with its store; a StoreError becomes the message and status 1.
template <typename F>
void run_query(Tool& tool, F body) {
  store::SqlDb* db = open_store(tool);
  if (!db) {
    tool.exit_code = EXIT_FAILED;
    return;
  }
  try {
    tool.exit_code = body(*db);
  } catch (const store::StoreError& e) {
    fail("%s", e.what());
    tool.exit_code = EXIT_FAILED;
  }
}

void register_ingest(Tool& tool);
void register_loggers(Tool& tool);
void register_series(Tool& tool);
void register_gaps(Tool& tool);
void register_readouts(Tool& tool);
void register_drift(Tool& tool);
void register_alarms(Tool& tool);
void register_verify(Tool& tool);
void register_completeness(Tool& tool);

}  // namespace qlx::storetool
