#include "viewer/app/work_files.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/config.h"

namespace qlx {

WorkFiles::WorkFiles(const std::string& dir)
    : fixed_(dir + "/cswork.tmp"), own_(dir + "/cswork." + std::to_string(::getpid()) + ".tmp") {}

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
    if (pid <= 0 || end == n + 7 || std::strcmp(end, ".tmp") != 0) continue;
    if (pid == ::getpid()) continue;
    if (::kill(pid_t(pid), 0) == 0 || errno == EPERM) continue;  // still running
    std::remove((dir + "/" + n).c_str());
  }
  ::closedir(d);
}

}  // namespace qlx
