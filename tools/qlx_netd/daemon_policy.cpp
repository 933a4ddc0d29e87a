// What a peer of the daemon may make this machine do: run only the programs on the
// allow-list (no shell), send only regular files below the fetch folder, never set the
// clock. The camera's fixed picture folder maps to the fetch folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "driver/link/driver_policy.h"
#include "driver/link/report_writer.h"
#include "tools/qlx_netd/camera_sim.h"
#include "tools/qlx_netd/tcp_server.h"

namespace qlx {

namespace {

constexpr const char* CAMERA_DIR = "/home/pi/Pictures";
constexpr const char* CAMERA_PROGRAM = "raspistill";

std::string base_name(const std::string& p) {
  size_t s = p.rfind('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// An allow-list entry without a '/' is looked up in PATH once, at start.
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');) {
    std::string full = d.empty() ? std::string(".") : d;
    full.push_back('/');
    full.append(name);
    if (access(full.c_str(), X_OK) == 0) return full;
  }
  return {};
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// True when p lies below dir ("dir/...").
bool below(const std::string& p, const std::string& dir) {
  return p.size() > dir.size() + 1 && p.compare(0, dir.size(), dir) == 0 && p[dir.size()] == '/';
}

// The camera writes below its fixed folder; on this machine that is the fetch folder.
std::string map_camera_path(const std::string& p, const std::string& fetch_dir) {
  const std::string dir = CAMERA_DIR;
  if (fetch_dir.empty() || !below(p, dir)) return p;
  std::string out = fetch_dir;
  out.append(p, dir.size(), std::string::npos);
  return out;
}

// "raspistill -o PATH -t MS [-q Q] ...": the picture goes to the mapped PATH.
int simulated_camera(const std::vector<std::string>& w, const std::string& fetch_dir) {
  std::string out;
  int quality = 85, wait = 0;
  for (size_t i = 1; i + 1 < w.size(); i++) {
    if (w[i] == "-o") out = w[i + 1];
    if (w[i] == "-q") quality = std::atoi(w[i + 1].c_str());
    if (w[i] == "-t") wait = std::atoi(w[i + 1].c_str());
  }
  if (out.empty() || fetch_dir.empty()) return 64;
  std::string mapped = map_camera_path(out, fetch_dir);
  // Never outside the fetch folder, whatever name the peer chose.
  if (!below(mapped, fetch_dir) || mapped.find("/../") != std::string::npos ||
      base_name(mapped) == "..")
    return 65;
  if (wait > 0) sleep_ms(uint64_t(wait < 5000 ? wait : 5000));
  std::string err;
  if (!camera_write_test_picture(mapped, quality, err)) {
    log_printf("qlx_netd: camera: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void set_daemon_policy(const TcpServerOptions& opt) {
  std::vector<std::string> allowed;
  for (const auto& a : opt.allow_exec) {
    std::string p = program_path(a);
    if (p.empty())
      log_printf("qlx_netd: --allow-exec %s: not found in PATH\n", a.c_str());
    else
      allowed.push_back(p);
  }
  std::string fetch;
  if (!opt.fetch_dir.empty()) {
    char buf[4096];
    fetch = realpath(opt.fetch_dir.c_str(), buf) ? buf : opt.fetch_dir;
  }
  DriverPolicy base = policy_restricted(allowed, fetch);
  DriverPolicy p;
  p.set_clock = nullptr;
  bool camera = opt.camera, sim = opt.sim;
  p.run_command = [base, allowed, opt_allow = opt.allow_exec, fetch, camera,
                   sim](const std::string& text) {
    std::vector<std::string> w = words_of(text);
    if (w.empty()) return POLICY_REFUSED;
    if (camera && sim && base_name(w[0]) == CAMERA_PROGRAM) return simulated_camera(w, fetch);
    // The peer names the program as the allow-list does (by name or path); it runs by the
    // path found at start, its arguments unchanged apart from the camera folder.
    std::string exe;
    for (size_t i = 0; i < allowed.size(); i++)
      if (w[0] == allowed[i] || w[0] == base_name(allowed[i])) exe = allowed[i];
    if (exe.empty()) {
      // The peer sees why; the parser runs this on its own thread, in batch order.
      report_try_printf("$E X refused: '%.60s' is not allowed here", w[0].c_str());
      log_printf("qlx_netd: X refused: '%s' is not allowed\n", w[0].c_str());
      return POLICY_REFUSED;
    }
    std::string line = exe;
    for (size_t i = 1; i < w.size(); i++) {
      line.push_back(' ');
      line.append(camera ? map_camera_path(w[i], fetch) : w[i]);
    }
    return base.run_command ? base.run_command(line) : -1;
  };
  p.resolve_file = [base, fetch, camera](const std::string& name, std::string& path) {
    std::string n = camera ? map_camera_path(name, fetch) : name;
    bool ok = base.resolve_file && base.resolve_file(n, path);
    if (!ok) {
      // Runs on the driver thread: the writer that never drops a line.
      report_printf("$E G refused: '%.80s' is no file below the fetch folder", name.c_str());
      log_printf("qlx_netd: G refused: '%s'\n", name.c_str());
    }
    return ok;
  };
  set_driver_policy(p);
}

}  // namespace qlx
