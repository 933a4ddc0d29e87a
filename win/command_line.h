#pragma once
// The shell's command line: [FILE] [-fFLAGS].
#include <cstdint>
#include <string>
#include <vector>

namespace qlx {

struct ShellArgs {
  bool ok = true;
  bool has_file = false;
  std::string file;
  int32_t flags = 0;
};

// Parses the arguments after the program path, stopping at the first error.
ShellArgs parse_shell_args(const std::vector<std::string>& args);

constexpr const char* SHELL_USAGE = "Parameters:\nFNAME.qlp/.qlb/.ptx [-f FLAGS]";

}  // namespace qlx
