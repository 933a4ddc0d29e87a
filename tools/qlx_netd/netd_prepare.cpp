#include "driver/radio/radio_commands.h"
#include "sim/logger/logger_world.h"
#include "sim/transport/sim_transport.h"
#include "tools/common/tool_messages.h"
#include "tools/qlx_netd/daemon_policy.h"
#include "tools/qlx_netd/netd_options.h"

namespace qlx {

bool netd_prepare(const NetdOptions& opt) {
  // A peer may send anything: programs only from the allow-list, files only from the
  // fetch folder, and never the host's clock.
  set_daemon_policy({opt.allow_exec, opt.fetch_dir, false, opt.sim});
  sim::sim_loggers_register();
  register_sim_transport();
  radio_commands_register();
  if (opt.sim) {
    std::string error;
    auto t = start_sim_dongles(opt.world_file, error);
    if (!t) {
      tools::fail("%s", error.c_str());
      return false;
    }
    set_dongle_transport(std::move(t));
  }
  return true;
}

}  // namespace qlx
