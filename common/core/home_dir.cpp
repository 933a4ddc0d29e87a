#include "common/core/home_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qlx {

std::string executable_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

bool dir_usable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

bool make_dirs(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) make_dirs(path.substr(0, slash));
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string home_dir() {
  if (const char* h = std::getenv("QLX_HOME"); h && *h) {
    make_dirs(h);
    return h;
  }
  std::string exe = executable_path();
  auto slash = exe.find_last_of('/');
  if (slash != std::string::npos) {
    std::string dir = exe.substr(0, slash);
    if (dir_usable(dir)) return dir;
  }
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    base = x;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "/tmp") + "/.local/share";
  }
  std::string dir = base + "/qlx_v3";
  make_dirs(dir);
  return dir;
}

std::string home_exe_path(const std::string& program_name) {
  return home_dir() + "/" + program_name;
}

}  // namespace qlx
