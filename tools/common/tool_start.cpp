#include "tools/common/tool_start.h"

#include <cstdlib>

#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "tools/common/tool_messages.h"

namespace qlx::tools {

bool tool_start(const std::string& home) {
  static bool done = false;
  if (done) return false;
  done = true;
  if (!home.empty()) {
    make_dirs(home);
    ::setenv("QLX_HOME", home.c_str(), 1);
  }
  // The shell's title, so that files written here are the shell's files.
  core_init_home("QLX-SHELL V3.99", "qlx_v3", program_name());
  return true;
}

}  // namespace qlx::tools
