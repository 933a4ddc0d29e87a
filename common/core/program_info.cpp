/*
 * Looks only at the first argument and prints the answer itself, so the caller exits on 0 and
 * carries on with its normal start on -1.
 */
#include "common/core/program_info.h"

#include <cstdio>
#include <cstring>

#include "qlx_version.h"

namespace qlx {

const char* qlx_version() {
  return QLX_VERSION;
}

int program_info_option(int argc, char** argv, const char* program, const char* usage) {
  if (argc < 2 || !argv[1]) return -1;
  const char* a = argv[1];
  if (std::strcmp(a, "--version") == 0) {
    std::printf("%s %s\n", program, QLX_VERSION);
    return 0;
  }
  if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  return -1;
}

}  // namespace qlx
