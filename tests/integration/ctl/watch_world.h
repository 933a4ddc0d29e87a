#pragma once
// A simulated world for the watch tests and a watcher running in the background on it:
// live values and a weak battery, one logger in alarm, one that falls silent, one in its
// boot loader.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/integration/ctl/ctl_fixture.h"
#include "tests/integration/ctl/eventually.h"
#include "workflows/name_cache.h"

extern char** environ;

namespace qlx::test {

using nlohmann::json;

inline constexpr uint32_t LIVE = 0x00A101, ALARM = 0x00A102, SILENT = 0x00A103, BOOT = 0x00A104;
inline const char* const ODD_NAME = "Lab +#/ 1";

inline json channels() {
  return json::array({{{"type", 2}, {"unit", "oC"}, {"base", 21.0}, {"swing", 3.0}},
                      {{"type", 3}, {"unit", "%rH"}, {"base", 55.0}, {"swing", 10.0}}});
}

// Live values and a weak battery; one in alarm; one that falls silent (late enough to be
// heard by a watcher that is still starting); one in its boot loader.
inline json watch_world() {
  return world(
      {logger(LIVE, 1,
              {{"live_values", true},
               {"text_every", 3},
               {"battery_mv", 2900},
               {"name", "Live"},
               {"channels", channels()}}),
       logger(ALARM, 1, {{"alarm", true}, {"live_values", true}, {"channels", channels()}}),
       logger(SILENT, 2, {{"beacon_limit", 12}}), logger(BOOT, 2, {{"boot_mode", true}})});
}

inline std::string sno(uint32_t s) {
  char b[8];
  std::snprintf(b, sizeof b, "%06X", s);
  return b;
}

// A watcher running in the background, ended by a signal.
class Watch {
 public:
  Watch(const std::string& home, const std::string& world_file, std::vector<std::string> args,
        std::vector<std::string> env = {})
      : home_(home) {
    std::vector<std::string> argv = {QLX_CTL, "--home", home, "watch"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("QLX_DONGLES=sim:" + world_file);
    std::vector<std::string> e;
    for (char** p = environ; *p; ++p) e.emplace_back(*p);
    e.insert(e.end(), env.begin(), env.end());
    std::vector<char*> a, ep;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : e) ep.push_back(s.data());
    ep.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (home + "/watch.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (home + "/watch.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), ep.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Watch() { end(SIGKILL); }
  // Sends the signal and waits; the exit status (128 + signal when killed by it).
  int end(int sig = SIGTERM) {
    if (pid_ <= 0) return status_;
    kill(pid_, sig);
    return wait();
  }
  int wait() {
    if (pid_ <= 0) return status_;
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
  }
  bool exited() {
    if (pid_ <= 0) return true;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
  }
  std::string out() const { return read_text(home_ + "/watch.out"); }
  std::string err() const { return read_text(home_ + "/watch.err"); }

 private:
  std::string home_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The world written into the home folder, and a name in the name cache as the shell leaves it.
class WatchWorldTest : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    world_file = write_world("world.json", watch_world());
    // This name must never reach a topic.
    mkdir((home + "/cache").c_str(), 0700);
    ASSERT_EQ(cache_write_name(home, LIVE, ODD_NAME), 0);
  }
  std::string world_file;
};

}  // namespace qlx::test
