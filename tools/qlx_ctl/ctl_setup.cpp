// The steps every command shares: the home folder and configuration, the console side,
// choosing and connecting the interface, and the output helpers.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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
#include "tools/common/tool_start.h"
#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/ctl_side.h"
#include "tools/qlx_ctl/iface_choice.h"
#include "tools/qlx_ctl/stop_request.h"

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
  if (tools::tool_start(ctl.opt.home)) {
    // As the shell at its first start: the example server list, when there is none.
    seed_settings_file(config().exe_dir, "serverlist.ini");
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

int server_list_entries(std::vector<std::string>& out) {
  std::string path = config().exe_dir + "/serverlist.ini";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return errno ? errno : ENOENT;
  out = server_list_read(f);
  std::fclose(f);
  return 0;
}

void fail_server_list(int err) {
  fail("no server list '%s/serverlist.ini': %s", config().exe_dir.c_str(), std::strerror(err));
}

std::string chosen_interface(const Ctl& ctl, int* status) {
  std::vector<std::string> entries;
  int list_error = server_list_entries(entries);
  std::string error;
  auto iface = resolve_interface(ctl.opt.iface, ctl.opt.tcp, entries, error);
  if (!iface) {
    // A name the list would have given is no wrong command line when the list is missing.
    if (list_error) fail_server_list(list_error);
    fail("%s", error.c_str());
    if (status) *status = list_error ? EXIT_FAILED : EXIT_USAGE;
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
    if (stop_requested()) return EXIT_FAILED;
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

void note(const Ctl& ctl, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  tools::vnote(ctl.opt.quiet, fmt, ap);
  va_end(ap);
}

}  // namespace qlx::ctl
