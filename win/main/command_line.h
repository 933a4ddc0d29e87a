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
// --help, on the terminal.
constexpr const char* SHELL_HELP =
    "usage: qlx_v3shell [FILE.qlb|FILE.qlp|FILE.ptx] [-fFLAGS]\n"
    "The shell for the wireless data loggers. Without FILE it connects the saved interface.\n"
    "  FILE.qlb    convert the readout file and show it\n"
    "  FILE.qlp    edit the parameter file offline\n"
    "  -fFLAGS     decoder flags for FILE: 1 decimal comma, 2 simple CSV\n"
    "  --version   print the version and exit\n"
    "  --help      print this text and exit\n"
    "Environment: QLX_HOME (one folder for settings and data), QLX_DONGLES (ftdi, sim or\n"
    "sim:WORLD.json). See qlx_v3shell(1).\n";

}  // namespace qlx
