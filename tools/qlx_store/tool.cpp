/*
 * Prepares what the commands run on: settings first, then the store, which is opened once and kept
 * in the Tool. Failures become a message and a null or false result, and the caller sets the exit
 * status.
 */
#include "tools/qlx_store/tool.h"

#include <cstdarg>

#include "store/store.h"
#include "store/store_queries.h"
#include "tools/common/tool_start.h"

namespace qlx::storetool {

void tool_init(Tool& tool) {
  // The shell's settings: the same data folder, parameter sets and Store entry.
  tools::tool_start(tool.home);
}

store::SqlDb* open_store(Tool& tool) {
  // A store opened earlier is reused, so the settings are not applied a second time.
  if (tool.store) return tool.store.get();
  tool_init(tool);
  try {
    tool.store = store::store_open(store::store_choice(tool.db), tool.lock_wait_s);
  } catch (const store::StoreError& e) {
    fail("%s", e.what());
    return nullptr;
  }
  return tool.store.get();
}

void note(const Tool& tool, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  tools::vnote(tool.quiet, fmt, ap);
  va_end(ap);
}

bool logger_arg(const std::string& text, std::string& serial) {
  // On success serial holds the store's own spelling, which the queries must be given in place of
  // the typed text.
  if (store::serial_key(text, serial)) return true;
  fail("'%s' is not a logger's serial number (hex, e.g. 00A101)", text.c_str());
  return false;
}

}  // namespace qlx::storetool
