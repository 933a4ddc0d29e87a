#include "tools/qlx_ctl/collect_children.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/qlx_ctl/collect_progress.h"
#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/stop_request.h"

extern char** environ;

namespace qlx::ctl {
namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;
  int status = EXIT_FAILED;
};

void start(Child& c, const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> p;
  for (auto& a : argv) p.push_back(a.data());
  p.push_back(nullptr);
  if (posix_spawn(&c.pid, program.c_str(), &fa, nullptr, p.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (c.pid > 0)
    c.out = fds[0];
  else
    close(fds[0]);
}

// The steps the children reported, for the parent's loop.
struct Steps {
  std::mutex lock;
  std::deque<nlohmann::json> q;
};

// Its output: step lines to `steps`, the rest is its result document.
void finish(Child& c, Steps& steps) {
  if (c.out >= 0) {
    char buf[4096];
    ssize_t n;
    std::string line;
    auto take = [&](const std::string& l) {
      if (auto step = progress_of_line(l)) {
        std::lock_guard<std::mutex> g(steps.lock);
        steps.q.push_back(std::move(*step));
      } else {
        c.text += l;
      }
    };
    while ((n = read(c.out, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      for (ssize_t i = 0; i < n; ++i) {
        line.push_back(buf[i]);
        if (buf[i] == '\n') {
          take(line);
          line.clear();
        }
      }
    }
    take(line);
    close(c.out);
  }
  if (c.pid <= 0) return;
  // Waits for the end without reaping: until reap() the pid stays this child's, so a stop
  // passed on meanwhile cannot reach another process.
  siginfo_t info{};
  while (waitid(P_PID, id_t(c.pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

void reap(Child& c) {
  if (c.pid <= 0) return;
  int st = 0;
  while (waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
  }
  c.status = WIFEXITED(st) ? WEXITSTATUS(st) : EXIT_FAILED;
}

}  // namespace

std::vector<CollectRow> run_children(const std::string& program, const std::vector<ChildRun>& runs,
                                     const ChildSteps& observe) {
  std::vector<Child> children(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) start(children[i], program, runs[i].args);
  std::atomic<size_t> finished{0};
  Steps steps;
  std::vector<std::thread> readers;
  for (Child& c : children)
    readers.emplace_back([&c, &finished, &steps] {
      finish(c, steps);
      ++finished;
    });
  // Handed on in the caller's thread, in the order they came.
  auto hand_on = [&] {
    std::deque<nlohmann::json> got;
    {
      std::lock_guard<std::mutex> g(steps.lock);
      got.swap(steps.q);
    }
    for (const nlohmann::json& s : got)
      if (observe.step) observe.step(s);
    if (observe.tick) observe.tick();
  };
  // A stop asked of this run is passed on to each child, which ends its read-out with its
  // own clean-up and reports what it has.
  bool passed_on = false;
  while (finished.load() < children.size()) {
    if (stop_requested() && !passed_on) {
      passed_on = true;
      for (const Child& c : children)
        if (c.pid > 0) kill(c.pid, SIGTERM);
    }
    hand_on();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (std::thread& t : readers) t.join();
  hand_on();
  for (Child& c : children) reap(c);

  std::vector<CollectRow> rows;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Child& c = children[i];
    nlohmann::json doc = nlohmann::json::parse(c.text, nullptr, false);
    std::vector<CollectRow> got = rows_from_json(doc);
    if (got.empty() && !(doc.is_object() && doc.value("reached", false))) {
      CollectRow r;
      r.interface = runs[i].interface;
      r.device = "-";
      r.result = c.pid <= 0 ? "not started" : c.status == EXIT_UNREACHED ? "not reached" : "failed";
      r.status = c.status == EXIT_OK ? EXIT_FAILED : c.status;
      rows.push_back(r);
    }
    rows.insert(rows.end(), got.begin(), got.end());
  }
  return rows;
}

}  // namespace qlx::ctl
