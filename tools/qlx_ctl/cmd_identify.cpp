// qlx_ctl identify DEVICE: the identify report, and the parameter files stored as the shell
// stores them.
#include <cstdio>

#include "tools/qlx_ctl/device_session.h"

namespace qlx::ctl {
namespace {

int run_identify(Ctl& ctl, const std::string& device) {
  DeviceSession s(ctl);
  s.host.history_to_stdout = !ctl.opt.json;
  int r = s.open(device);
  if (r != EXIT_OK) return r;
  r = s.identify();
  if (ctl.opt.json && r == EXIT_OK) print_json(identify_json(s));
  return r;
}

}  // namespace

void register_identify(Ctl& ctl) {
  auto* sub = ctl.app.add_subcommand("identify", "The identify report of a device");
  auto device = std::make_shared<std::string>();
  sub->add_option("DEVICE", *device, "NN:SERIAL or SERIAL (hex)")->required();
  sub->callback([&ctl, device] { ctl.exit_code = run_identify(ctl, *device); });
}

}  // namespace qlx::ctl
