#pragma once
// The start-up the tools share with the shell: its home folder and its configuration.
#include <string>

namespace qlx::tools {

// Applies --home (`home`, empty: QLX_HOME or the usual home folder; made when missing) and reads
// the configuration as the shell does, under the program's name; once a process. True the
// first time, when a tool's own first steps follow.
bool tool_start(const std::string& home);

}  // namespace qlx::tools
