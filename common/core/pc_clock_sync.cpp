/*
 * Asks timedatectl first and chronyc second, and keeps the answer for a minute in statics guarded
 * by a mutex. Each tool is spawned with its output on a pipe, which is read until end of file or a
 * deadline. The text counts only when the tool ended in time with exit status 0.
 */
#include "common/core/pc_clock_sync.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

extern char** environ;

namespace qlx {

namespace {

constexpr int kLimitMs = 2000;

// The standard output of a program run without a shell; nothing when it cannot be run, fails
// or takes longer than the limit (it is then killed).
bool run_program(const std::vector<const char*>& argv, std::string& out) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the copy that dup2 puts on descriptor 1 does
  // not inherit the flag. The parent closes its own write end after the spawn, as otherwise read
  // would never see end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  char buf[512];
  bool timed_out = false;
  for (;;) {
    // Worked out anew on each pass, so a slow trickle of output cannot stretch the limit: data
    // arriving after 1500 ms leaves 500 ms for the next poll.
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      timed_out = r == 0;
      break;
    }
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output beyond the cap is still read but dropped, so the child does not block on a full pipe.
    if (out.size() < 16384) out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child, a killed one too, so that no zombie stays behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string ask_services() {
  std::string out;
  if (run_program({"timedatectl", "show", "-p", "NTPSynchronized", "--value"}, out)) {
    std::string v = trimmed(out);
    if (v == "yes" || v == "no") return v;
  }
  out.clear();
  if (run_program({"chronyc", "-n", "tracking"}, out)) {
    // "Leap status     : Normal" while chrony keeps the clock; "Not synchronised" otherwise.
    size_t at = out.find("Leap status");
    if (at != std::string::npos) {
      size_t eol = out.find('\n', at);
      std::string line = out.substr(at, eol == std::string::npos ? eol : eol - at);
      if (line.find("Not synchronised") != std::string::npos) return "no";
      // A leap second announced by chrony ("Insert second", "Delete second") also means a
      // synchronised clock.
      if (line.find("Normal") != std::string::npos || line.find("second") != std::string::npos)
        return "yes";
    }
  }
  return "unknown";
}

}  // namespace

std::string pc_clock_sync_state() {
  static std::mutex m;
  static std::string state;
  static std::chrono::steady_clock::time_point asked;
  std::lock_guard<std::mutex> lock(m);
  auto now = std::chrono::steady_clock::now();
  // Empty only before the first call, since "unknown" is kept for the minute too. Holding the lock
  // while asking makes simultaneous callers share one query.
  if (state.empty() || now - asked > std::chrono::minutes(1)) {
    state = ask_services();
    asked = now;
  }
  return state;
}

}  // namespace qlx
