#include "tools/qlx_store/tool.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "store/store.h"
#include "store/store_queries.h"

namespace qlx::storetool {

void tool_init(Tool& tool) {
  static bool done = false;
  if (done) return;
  done = true;
  if (!tool.home.empty()) {
    make_dirs(tool.home);
    ::setenv("QLX_HOME", tool.home.c_str(), 1);
  }
  // The shell's settings: the same data folder, parameter sets and Store entry.
  core_init_home("QLX-SHELL V3.99", "qlx_v3", "qlx_store");
}

store::SqlDb* open_store(Tool& tool) {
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

void fail(const char* fmt, ...) {
  std::fputs("qlx_store: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

void note(const Tool& tool, const char* fmt, ...) {
  if (tool.quiet) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

void print_json(const nlohmann::json& doc) {
  std::puts(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

bool logger_arg(const std::string& text, std::string& serial) {
  if (store::serial_key(text, serial)) return true;
  fail("'%s' is not a logger's serial number (hex, e.g. 00A101)", text.c_str());
  return false;
}

}  // namespace qlx::storetool
