#pragma once
// --version and --help, answered the same way by every program before anything else starts
// (a GUI program opens no window for them).

namespace qlx {

// The project's version, e.g. "3.99".
const char* qlx_version();
// "PROGRAM VERSION\n" for --version, `usage` for --help or -h (both on standard output):
// the exit status 0. -1 when the first argument is neither.
int program_info_option(int argc, char** argv, const char* program, const char* usage);

}  // namespace qlx
