#pragma once
// Where the programs keep their configuration, server list, cache, logs and data.
#include <string>

namespace qlx {

// The running executable, read from /proc/self/exe (argv[0] can lie).
std::string executable_path();
// The home directory: QLX_HOME when set; else the executable's directory when it is
// writable; else $XDG_DATA_HOME/qlx_v3 (default ~/.local/share/qlx_v3), created if missing.
std::string home_dir();
// A path inside the home directory that core_init takes as "the executable path": its
// directory part is the home directory.
std::string home_exe_path(const std::string& program_name);
// True when the directory exists and is readable and writable.
bool dir_usable(const std::string& path);
// Creates a directory and its parents (mode 0755); true when it exists afterwards.
bool make_dirs(const std::string& path);

}  // namespace qlx
