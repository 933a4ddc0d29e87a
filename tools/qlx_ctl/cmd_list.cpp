// qlx_ctl list: the devices an interface hears.
#include <cstdio>

#include "driver/client/device_flags.h"
#include "driver/radio/signal_bar.h"
#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/ctl_run.h"
#include "tools/qlx_ctl/heard_devices.h"

namespace qlx::ctl {
namespace {

// Opens a session on the chosen interface, listens for the given time and prints what was heard,
// as one JSON document or as a line per device. The callback set at registration runs it and keeps
// its status as the exit code. A session that does not open ends the run with its own status
// before any listening, while an empty list still ends with EXIT_OK.
int run_list(Ctl& ctl, double wait_s) {
  std::string iface;
  int r = open_session(ctl, iface);
  if (r != EXIT_OK) return r;
  // The fraction of a second survives because the product is taken before the cast: 0.5 gives 500
  // ms.
  auto devices = listen_for(ctl, uint64_t(wait_s * 1000));
  if (ctl.opt.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const HeardDevice& d : devices) list.push_back(device_json(d));
    print_json({{"interface", iface}, {"devices", list}});
  } else {
    for (const HeardDevice& d : devices) {
      std::printf("%s  %-16s %4ds%s%s%s\n", device_text(d.net, d.serial).c_str(),
                  signal_bar(d.signal).c_str(), d.age, device_flags_text(uint8_t(d.status)).c_str(),
                  d.name.empty() ? "" : "  ", d.name.c_str());
    }
  }
  note(ctl, "%zu device(s) heard on '%s'", devices.size(), iface.c_str());
  return EXIT_OK;
}

}  // namespace

void register_list(Ctl& ctl) {
  auto* sub = ctl.app.add_subcommand("list", "The devices the interface hears");
  auto wait = std::make_shared<double>(10.0);
  add_net_option(ctl, sub);
  sub->add_option("--wait", *wait, "Seconds to listen before listing (default 10)")
      ->check(CLI::Range(0.0, 3600.0));
  sub->callback([&ctl, wait] { ctl.exit_code = run_list(ctl, *wait); });
}

}  // namespace qlx::ctl
