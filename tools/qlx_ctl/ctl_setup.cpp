// The steps every command shares: the home folder and configuration, the console side,
// choosing and connecting the interface, and the output helpers.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/core/clock.h"
#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "common/core/log.h"
#include "driver/client/client_api.h"
#include "driver/client/server_list.h"
#include "driver/radio/radio_commands.h"
#include "sim/logger/logger_world.h"
#include "sim/transport/sim_transport.h"
#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/ctl_side.h"
#include "tools/qlx_ctl/iface_choice.h"

namespace qlx::ctl {
namespace {

CtlSide g_side;
bool g_started = false;

// How long the dongles of an interface may take to report ready after the connect.
constexpr uint64_t READY_MS = 15000;

}  // namespace

void ctl_init(Ctl& ctl) {
  g_side.quiet = ctl.opt.quiet;
  set_program_side(&g_side);
  // Standard output carries the results alone; the log's echo is for a person watching.
  log_set_console(ctl.opt.quiet ? nullptr : stderr);
  static bool done = false;
  if (!done) {
    done = true;
    if (!ctl.opt.home.empty()) {
      make_dirs(ctl.opt.home);
      ::setenv("QLX_HOME", ctl.opt.home.c_str(), 1);
    }
    // The shell's title, so files written here are the shell's files.
    core_init_home("QLX-SHELL V3.99", "qlx_v3", "qlx_ctl");
    // The device name cache, as the shell keeps it.
    std::string cache = config().cache_folder();
    if (!dir_usable(cache)) make_dirs(cache);
    radio_commands_register();
    sim::sim_loggers_register();
    register_sim_transport();
  }
  // The net and the broadcast mode are this run's settings, never saved.
  Config& c = config();
  c.broadcast_flag = ctl.opt.net < 0 ? 1 : 0;
  if (ctl.opt.net >= 0) c.rf_netz = uint32_t(ctl.opt.net);
  c.config_dirty = false;
}

std::string chosen_interface(const Ctl& ctl) {
  std::string path = config().exe_dir + "/serverlist.ini";
  std::vector<std::string> entries;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    entries = server_list_read(f);
    std::fclose(f);
  }
  std::string error;
  auto iface = resolve_interface(ctl.opt.iface, ctl.opt.tcp, entries, error);
  if (!iface) {
    fail("%s", error.c_str());
    return {};
  }
  return *iface;
}

int connect_interface(Ctl& ctl, const std::string& iface) {
  g_started = true;
  ClientState& cs = client();
  if (drv_start(iface) < 0) {
    pump_reports(ctl.opt.quiet);
    fail("interface '%s' not reached", iface.c_str());
    return EXIT_UNREACHED;
  }
  uint64_t end = tick_ms() + READY_MS;
  while (tick_ms() < end) {
    pump_reports(ctl.opt.quiet);
    if (!(cs.link.link_kind & (LINK_LOCAL | LINK_TCP))) break;
    if (cs.link.link_status == 0 && cs.status.dongle_count > 0) return EXIT_OK;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pump_reports(ctl.opt.quiet);
  fail("interface '%s': no dongle ready", iface.c_str());
  return EXIT_UNREACHED;
}

void disconnect() {
  if (!g_started) return;
  g_started = false;
  // The client's farewell lines ("Selected Interface: '(none)'") say nothing here.
  bool quiet = g_side.quiet;
  g_side.quiet = true;
  drv_stop();
  pump_reports(true);
  g_side.quiet = quiet;
}

void fail(const char* fmt, ...) {
  std::fputs("qlx_ctl: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

void note(const Ctl& ctl, const char* fmt, ...) {
  if (ctl.opt.quiet) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

void print_json(const nlohmann::json& doc) {
  // Names and texts come from devices in their own code page: a stray byte must not lose the
  // whole result.
  std::string s = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace qlx::ctl
