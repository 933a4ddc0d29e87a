#include "viewer/app/work_files.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/config.h"

namespace qlx {

namespace {
// Windows of one process (tests open several) each get their own copy as well.
std::atomic<int> g_windows{0};

std::string own_name(const std::string& dir) {
  int n = g_windows++;
  std::string name = dir + "/cswork." + std::to_string(::getpid());
  if (n > 0) {
    name += '_';
    name += std::to_string(n);
  }
  name += ".tmp";
  return name;
}
}  // namespace

WorkFiles::WorkFiles(const std::string& dir) : fixed_(dir + "/cswork.tmp"), own_(own_name(dir)) {}

WorkFiles::~WorkFiles() {
  std::remove(own_.c_str());
}

void WorkFiles::publish() const {
  // A new name for the same content, renamed over the fixed one: a reader of the old fixed
  // file keeps its file, and the fixed name is never half written.
  std::string tmp = fixed_ + "." + std::to_string(::getpid()) + ".new";
  std::remove(tmp.c_str());
  if (::link(own_.c_str(), tmp.c_str()) != 0 && file_copy(own_, tmp) < 0) return;
  if (std::rename(tmp.c_str(), fixed_.c_str()) != 0) std::remove(tmp.c_str());
}

void WorkFiles::remove_stale(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (std::strncmp(n, "cswork.", 7) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(n + 7, &end, 10);
    if (pid <= 0 || end == n + 7) continue;
    if (*end == '_') {
      char* after = nullptr;
      std::strtol(end + 1, &after, 10);
      if (after == end + 1) continue;
      end = after;
    }
    if (std::strcmp(end, ".tmp") != 0) continue;
    if (pid == ::getpid()) continue;
    if (::kill(pid_t(pid), 0) == 0 || errno == EPERM) continue;  // still running
    std::remove((dir + "/" + n).c_str());
  }
  ::closedir(d);
}

}  // namespace qlx
