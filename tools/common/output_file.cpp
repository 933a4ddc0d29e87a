/*
 * Opens and closes a tool's output as a pair, treating standard output as borrowed: it is flushed,
 * never closed, so later output still works.
 */
#include "tools/common/output_file.h"

#include <cerrno>
#include <cstring>

#include "tools/common/tool_messages.h"

namespace qlx::tools {

FILE* open_output(const std::string& path) {
  if (path == "-") return stdout;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) fail("Can't write '%s': %s", path.c_str(), std::strerror(errno));
  return out;
}

bool close_output(FILE* out) {
  return out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
}

}  // namespace qlx::tools
