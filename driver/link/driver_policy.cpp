#include "driver/link/driver_policy.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sstream>

#include "common/core/open_beneath.h"
#include "driver/link/driver_state.h"

extern char** environ;

namespace qlx {
namespace {

std::mutex& policy_lock() {
  static std::mutex m;
  return m;
}

DriverPolicy& policy() {
  static DriverPolicy p;
  return p;
}

int exit_status(int raw) {
  if (raw == -1) return -1;
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
}

// A name that, read as written, stays inside its folder: not empty and no ".." on the way.
bool names_inside(const std::string& rel) {
  if (rel.empty()) return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (rel.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void set_driver_policy(DriverPolicy p) {
  std::lock_guard<std::mutex> g(policy_lock());
  policy() = std::move(p);
}

const DriverPolicy& driver_policy() {
  // Set at program start, before the driver runs; the lock only orders that first write.
  std::lock_guard<std::mutex> g(policy_lock());
  return policy();
}

DriverPolicy policy_operator() {
  DriverPolicy p;
  p.run_command = [](const std::string& text) { return exit_status(std::system(text.c_str())); };
  p.open_file = [](const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 ? fd : int(RES_FILE_IO);
  };
  p.set_clock = [](int64_t unix_seconds) {
    timespec ts{};
    ts.tv_sec = time_t(unix_seconds);
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
  };
  return p;
}

DriverPolicy policy_restricted(std::vector<std::string> allowed_programs, std::string fetch_dir) {
  DriverPolicy p;
  p.run_command = [allowed = std::move(allowed_programs)](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return POLICY_REFUSED;
    bool ok = false;
    for (const auto& a : allowed) ok = ok || a == words[0];
    if (!ok) return POLICY_REFUSED;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int raw = 0;
    if (waitpid(pid, &raw, 0) < 0) return -1;
    return exit_status(raw);
  };
  if (!fetch_dir.empty()) {
    // Resolved once, here: a folder reached through a link (a service's state folder) is
    // named either way by its peers, while no link below it is ever followed.
    p.open_file = [folder = resolve_folder(fetch_dir)](const std::string& name) {
      // The name is judged by what it opens, not by how it reads: a folder on the way may be
      // swapped for a link between any check and the open.
      std::string rel;
      if (!path_below(name, folder, rel)) return int(RES_FAILED);
      int fd = open_beneath(folder.resolved, rel, O_RDONLY | O_NONBLOCK);
      // A missing file inside the folder is the file error of an empty one (the picture was
      // not taken), not a refusal; a link or a way out stays refused.
      if (fd < 0) return errno == ENOENT && names_inside(rel) ? int(RES_FILE_IO) : int(RES_FAILED);
      struct stat st {};
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return int(RES_FAILED);
      }
      return fd;
    };
  }
  return p;
}

}  // namespace qlx
