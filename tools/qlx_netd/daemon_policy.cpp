// What a peer of the daemon may make this machine do: run only the programs on the
// allow-list (no shell), send only regular files below the fetch folder, never set the
// clock. The camera's fixed picture folder maps to the fetch folder.
#include "tools/qlx_netd/daemon_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "common/core/open_beneath.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"
#include "tools/qlx_netd/camera_sim.h"

namespace qlx {

namespace {

constexpr const char* CAMERA_DIR = "/home/pi/Pictures";
constexpr const char* CAMERA_PROGRAM = "raspistill";

std::string base_name(const std::string& p) {
  size_t s = p.rfind('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The camera writes below its fixed folder; on this machine that is the fetch folder.
std::string map_camera_path(const std::string& p, const ResolvedFolder& fetch) {
  std::string rel;
  if (fetch.configured.empty() || p.empty() || p[0] != '/' || !path_below(p, CAMERA_DIR, rel))
    return p;
  return fetch.resolved + "/" + rel;
}

// Runs on the parser's thread, in batch order: the peer sees why before the result.
int refuse_x(const char* why, const std::string& detail) {
  report_try_printf("$E X refused: %s%s", why, detail.substr(0, 80).c_str());
  log_printf("qlx_netd: X refused: %s%s\n", why, detail.c_str());
  return POLICY_REFUSED;
}

// "raspistill -o PATH -t MS [-q Q] ...": the picture goes to the mapped PATH, a new or
// replaced regular file below the fetch folder, never through a link.
int simulated_camera(const std::vector<std::string>& w, const ResolvedFolder& fetch) {
  std::string out;
  int quality = 85, wait = 0;
  for (size_t i = 1; i + 1 < w.size(); i++) {
    if (w[i] == "-o") out = w[i + 1];
    if (w[i] == "-q") quality = std::atoi(w[i + 1].c_str());
    if (w[i] == "-t") wait = std::atoi(w[i + 1].c_str());
  }
  if (fetch.configured.empty()) return refuse_x("the camera has no picture folder", "");
  if (out.empty()) return refuse_x("no picture file given (-o)", "");
  std::string rel;
  if (!path_below(map_camera_path(out, fetch), fetch, rel))
    return refuse_x("picture outside the picture folder: ", out);
  int fd = open_beneath(fetch.resolved, rel, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0644);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
    errno = EINVAL;
  }
  if (fd < 0) {
    bool out_of_folder = errno == ELOOP || errno == EXDEV || errno == EINVAL;
    return refuse_x(out_of_folder ? "picture file outside the picture folder or no plain file: "
                                  : "picture file cannot be created: ",
                    out);
  }
  if (wait > 0) sleep_ms(uint64_t(wait < 5000 ? wait : 5000));
  std::FILE* f = fdopen(fd, "wb");
  std::string err;
  if (!f) {
    close(fd);
    err = std::strerror(errno);
  }
  if (f && camera_write_test_picture(f, quality, err)) return 0;
  log_printf("qlx_netd: camera: %s: %s\n", out.c_str(), err.c_str());
  return 1;
}

}  // namespace

std::string program_path(const std::string& name, const char* path_env) {
  if (name.find('/') != std::string::npos) return name;
  std::istringstream dirs(path_env ? path_env : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    // An empty or relative entry means the folder the daemon happens to run in.
    if (d.empty() || d[0] != '/') continue;
    std::string full = d + "/" + name;
    struct stat st {};
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
      return full;
  }
  return {};
}

DriverPolicy daemon_policy(const DaemonPolicyOptions& opt) {
  std::vector<std::string> allowed;
  for (const auto& a : opt.allow_exec) {
    std::string p = program_path(a, std::getenv("PATH"));
    if (p.empty())
      log_printf("qlx_netd: --allow-exec %s: not found in PATH\n", a.c_str());
    else
      allowed.push_back(p);
  }
  ResolvedFolder fetch = resolve_folder(opt.fetch_dir);
  DriverPolicy base = policy_restricted(allowed, opt.fetch_dir);
  DriverPolicy p;
  p.set_clock = nullptr;
  bool camera = opt.camera, sim = opt.sim;
  p.run_command = [base, allowed, fetch, camera, sim](const std::string& text) {
    // A NUL would end the program's name or an argument early: what ran would not be what
    // was asked.
    if (text.find('\0') != std::string::npos) return refuse_x("the command holds a NUL byte", "");
    std::vector<std::string> w = words_of(text);
    if (w.empty()) return refuse_x("no program named", "");
    if (camera && sim && base_name(w[0]) == CAMERA_PROGRAM) return simulated_camera(w, fetch);
    // The peer names the program as the allow-list does (by name or path); it runs by the
    // path found at start, its arguments unchanged apart from the camera folder.
    std::string exe;
    for (size_t i = 0; i < allowed.size(); i++)
      if (w[0] == allowed[i] || w[0] == base_name(allowed[i])) exe = allowed[i];
    if (exe.empty()) {
      std::string what = "'";
      what.append(w[0], 0, 60);
      what.append("' is not allowed here");
      return refuse_x("", what);
    }
    std::string line = exe;
    for (size_t i = 1; i < w.size(); i++) {
      line.push_back(' ');
      line.append(camera ? map_camera_path(w[i], fetch) : w[i]);
    }
    return base.run_command ? base.run_command(line) : -1;
  };
  p.open_file = [base, fetch, camera](const std::string& name) {
    std::string n = camera ? map_camera_path(name, fetch) : name;
    int fd = base.open_file ? base.open_file(n) : -5;
    // Inside the folder but not there (a picture not taken) is no refusal: the peer gets the
    // file error alone, as from the shell's own driver, with no error line to sound.
    if (fd == RES_FILE_IO) {
      log_printf("qlx_netd: G: no file '%s' in the fetch folder\n", name.c_str());
    } else if (fd < 0) {
      // Runs on the driver thread: the writer that never drops a line.
      report_printf("$E G refused: '%.80s' is no file below the fetch folder", name.c_str());
      log_printf("qlx_netd: G refused: '%s'\n", name.c_str());
    }
    return fd;
  };
  return p;
}

void set_daemon_policy(const DaemonPolicyOptions& opt) {
  set_driver_policy(daemon_policy(opt));
}

}  // namespace qlx
