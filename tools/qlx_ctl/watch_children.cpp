/*
 * Runs one child process per interface and feeds the beacons it prints into a shared inbox. Each
 * child has a reader thread in run(), which spawns it, splits its output into lines, reaps it and,
 * after a pause, starts over. stop() reaches these threads through the stopping_ flag, a SIGTERM
 * to the child and a byte in the wake pipe, then joins them. Stopping is final, since the flag is
 * not cleared.
 */
#include "tools/qlx_ctl/watch_children.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "tools/qlx_ctl/ctl.h"

extern char** environ;

namespace qlx::ctl {

// Kept behind a pointer, because the reader thread holds its address and a mutex cannot move. The
// lock guards pid, which the reader sets and stop() reads.
struct WatchChildren::Child {
  WatchChildSpec spec;
  std::thread reader;
  std::mutex lock;
  pid_t pid = -1;
  int wake[2] = {-1, -1};  // ends the pause before a restart
};

namespace {

constexpr int RESTART_PAUSE_MS = 5000;

pid_t spawn_child(const std::string& program, const std::vector<std::string>& args, int& out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The copy on descriptor 1 survives the exec; the pipe's own ends are close-on-exec.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> p;
  // These pointers lead into argv's strings, so argv must not change from here until the spawn.
  for (auto& a : argv) p.push_back(a.data());
  p.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, p.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  // While the parent held the write end, the reader would not see the end of output when the child
  // exits.
  close(fds[1]);
  if (pid > 0) {
    out = fds[0];
  } else {
    close(fds[0]);
  }
  return pid;
}

}  // namespace

WatchChildren::WatchChildren(std::string program, std::vector<WatchChildSpec> specs,
                             BeaconInbox& inbox)
    : program_(std::move(program)), inbox_(inbox) {
  for (auto& s : specs) {
    auto c = std::make_unique<Child>();
    c->spec = std::move(s);
    children_.push_back(std::move(c));
  }
}

WatchChildren::~WatchChildren() {
  stop();
}

// Call once: assigning to a thread that is still joinable terminates the program.
void WatchChildren::start() {
  for (auto& c : children_) {
    if (pipe2(c->wake, O_CLOEXEC | O_NONBLOCK) != 0) c->wake[0] = c->wake[1] = -1;
    c->reader = std::thread([this, ch = c.get()] { run(*ch); });
  }
}

void WatchChildren::run(Child& c) {
  bool said = false;
  while (!stopping_) {
    int out = -1;
    pid_t pid = spawn_child(program_, c.spec.args, out);
    {
      std::lock_guard<std::mutex> g(c.lock);
      c.pid = pid;
    }
    // stop() may have run before pid was stored and found nothing to signal. Checking the flag
    // after storing it closes that gap.
    if (stopping_ && pid > 0) kill(pid, SIGTERM);
    if (pid > 0) {
      std::string buf;
      char chunk[4096];
      ssize_t n;
      while ((n = read(out, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n <= 0) continue;
        buf.append(chunk, size_t(n));
        size_t nl;
        // A read may end mid-line or bring several lines; the unfinished rest waits in buf for the
        // next chunk.
        while ((nl = buf.find('\n')) != std::string::npos) {
          // Parsing without exceptions: a malformed line yields a discarded value instead of
          // throwing out of the thread.
          auto j = nlohmann::json::parse(buf.substr(0, nl), nullptr, false);
          buf.erase(0, nl + 1);
          if (auto b = beacon_from_json(j)) inbox_.push({*b, c.spec.interface});
        }
      }
      close(out);
      int st = 0;
      while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
      {
        std::lock_guard<std::mutex> g(c.lock);
        c.pid = -1;
      }
    }
    if (stopping_) break;
    if (!said) fail("watch of '%s' ended; starting it again", c.spec.interface.c_str());
    said = true;
    pollfd p{c.wake[0], POLLIN, 0};
    // A byte written before the poll still ends it at once. If the pipe could not be made, poll
    // ignores the negative descriptor and the full 5 s pass.
    poll(&p, 1, RESTART_PAUSE_MS);
  }
}

void WatchChildren::stop() {
  if (stopping_.exchange(true)) return;
  // All children are signalled before the first join, so they shut down side by side.
  for (auto& c : children_) {
    std::lock_guard<std::mutex> g(c->lock);
    if (c->pid > 0) kill(c->pid, SIGTERM);
    if (c->wake[1] >= 0) (void)!write(c->wake[1], "x", 1);
  }
  for (auto& c : children_) {
    if (c->reader.joinable()) c->reader.join();
    // Closed after the join, as the reader may be polling the pipe until then.
    for (int& fd : c->wake)
      if (fd >= 0) close(fd), fd = -1;
  }
}

}  // namespace qlx::ctl
