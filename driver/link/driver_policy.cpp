#include "driver/link/driver_policy.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sstream>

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

std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (!realpath(p.c_str(), buf)) return {};
  return buf;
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
  p.resolve_file = [](const std::string& name, std::string& path) {
    path = name;
    return true;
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
    p.resolve_file = [dir = std::move(fetch_dir)](const std::string& name, std::string& path) {
      std::string root = real_path(dir);
      if (root.empty()) return false;
      std::string full = name.empty() || name[0] != '/' ? root + "/" + name : name;
      std::string rp = real_path(full);
      if (rp.empty() && errno == ENOENT) {
        // A missing file inside the folder is the file error of an empty one (the picture was
        // not taken), not a refusal; its folder must still lie inside.
        size_t slash = full.rfind('/');
        std::string base = full.substr(slash + 1);
        std::string parent = real_path(full.substr(0, slash));
        if (base.empty() || base == "." || base == ".." || parent.empty()) return false;
        if (parent != root && parent.compare(0, root.size() + 1, root + "/") != 0) return false;
        path = parent + "/" + base;
        return true;
      }
      if (rp.size() <= root.size() + 1 || rp.compare(0, root.size() + 1, root + "/") != 0)
        return false;
      struct stat st {};
      if (stat(rp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
      path = rp;
      return true;
    };
  }
  return p;
}

}  // namespace qlx
