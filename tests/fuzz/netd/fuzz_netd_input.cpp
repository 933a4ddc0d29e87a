// Any bytes as what a network peer sends the daemon: split into lines, frames and cancels as
// the daemon splits them, and every X and G text judged by the daemon's policy (with the
// simulated camera). Whatever opens must be a plain file inside the fetch folder, and nothing
// may appear outside it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"
#include "tests/fuzz/driver/fuzz_driver_common.h"
#include "tools/qlx_netd/daemon_policy.h"
#include "tools/qlx_netd/tcp_session.h"

namespace {

using namespace qlx;

struct World {
  std::string fetch, outside;
  DriverPolicy policy;
};

size_t entries(const std::string& dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (readdir(d)) n++;
    closedir(d);
  }
  return n;
}

World& world() {
  static World* w = [] {
    fuzz::quiet_program();
    log_set_console(nullptr);
    set_time_scale(0.0005);
    set_dongle_transport(std::make_unique<fuzz::NoDongles>());
    driver_open();
    std::atexit([] { driver_shutdown(); });
    auto* w = new World;
    std::string top = fuzz::scratch_dir();
    w->fetch = top + "/fetch";
    w->outside = top + "/outside";
    mkdir(w->fetch.c_str(), 0755);
    mkdir((w->fetch + "/sub").c_str(), 0755);
    mkdir(w->outside.c_str(), 0755);
    std::ofstream(w->outside + "/secret") << "secret";
    std::ofstream(w->fetch + "/image.jpg") << "picture";
    std::ofstream(w->fetch + "/sub/a") << "a";
    (void)!symlink((w->outside + "/secret").c_str(), (w->fetch + "/link").c_str());
    (void)!symlink(w->outside.c_str(), (w->fetch + "/out").c_str());
    (void)!symlink((w->outside + "/new.jpg").c_str(), (w->fetch + "/planted.jpg").c_str());
    w->policy = daemon_policy({{"/bin/true"}, w->fetch, true, true});
    return w;
  }();
  return *w;
}

void drain_reports() {
  uint8_t rec[260];
  while (report_get(rec) > 0) {
  }
}

void judge(World& w, const uint8_t* cmd, int len) {
  if (len < 1) return;
  std::string text(reinterpret_cast<const char*>(cmd) + 1, size_t(len - 1));
  if (cmd[0] == 'X') {
    w.policy.run_command(text);
  } else if (cmd[0] == 'G') {
    // As the driver stores the name: up to its first NUL.
    int fd = w.policy.open_file(std::string(text.c_str()));
    if (fd >= 0) {
      struct stat st {
      }, secret{};
      if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
      if (stat((w.outside + "/secret").c_str(), &secret) == 0 && secret.st_dev == st.st_dev &&
          secret.st_ino == st.st_ino)
        std::abort();
      close(fd);
    }
  }
  drain_reports();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  static const size_t outside_entries = entries(w.outside);
  TcpSession s(-1);
  for (size_t i = 0; i < size; i++) {
    TcpSession::Event e = s.feed(data[i]);
    if (s.cmd_length() < 0 || s.cmd_length() > TcpSession::TEXT_MAX + 3) std::abort();
    if (e == TcpSession::Command) judge(w, s.cmd(), s.cmd_length());
  }
  drain_reports();
  if (entries(w.outside) != outside_entries) std::abort();
  return 0;
}
