// qlx_ctl measure | sync | clear DEVICE: the short device workflows, each after an identify
// as in the shell (the set's server balance and name are needed, and a device that does not
// answer is found out before anything is sent).
#include <functional>

#include "tools/qlx_ctl/device_session.h"
#include "workflows/clear_logger.h"
#include "workflows/measure.h"
#include "workflows/synchronise.h"

namespace qlx::ctl {
namespace {

using Workflow = std::function<int(ConsoleHost&)>;

int run_short(Ctl& ctl, const std::string& device, const char* what, const Workflow& wf,
              bool confirmed = false) {
  DeviceSession s(ctl);
  s.host.history_to_stdout = !ctl.opt.json;
  s.host.clear_confirmed = confirmed;
  int r = s.open(device);
  if (r != EXIT_OK) return r;
  r = s.identify();
  if (r == EXIT_OK) {
    size_t from = s.host.history.size();
    if (wf(s.host) != 1) {
      fail("%s of %s failed", what, device_text_of(s.device).c_str());
      r = s.failure_status();
    }
    if (ctl.opt.json) {
      std::vector<std::string> lines(s.host.history.begin() + long(from), s.host.history.end());
      nlohmann::json doc = {{"device", device_text_of(s.device)},
                            {"interface", s.iface},
                            {"command", what},
                            {"ok", r == EXIT_OK},
                            {"report", lines}};
      if (r == EXIT_OK && std::string(what) == "measure") doc["values"] = measure_values_json();
      print_json(doc);
    }
  }
  return r;
}

void add(Ctl& ctl, const char* name, const char* help, Workflow wf) {
  auto* sub = ctl.app.add_subcommand(name, help);
  auto device = std::make_shared<std::string>();
  sub->add_option("DEVICE", *device, "NN:SERIAL or SERIAL (hex)")->required();
  sub->callback([&ctl, device, name, wf] { ctl.exit_code = run_short(ctl, *device, name, wf); });
}

}  // namespace

void register_device_commands(Ctl& ctl) {
  add(ctl, "measure", "One measurement of a device, every value listed",
      [](ConsoleHost& h) { return measure_device(h); });
  add(ctl, "sync", "Set the device clock from this machine's clock",
      [](ConsoleHost& h) { return synchronise_device(h); });

  auto* sub = ctl.app.add_subcommand("clear", "Erase the device memory (needs --yes)");
  auto device = std::make_shared<std::string>();
  auto yes = std::make_shared<bool>(false);
  sub->add_option("DEVICE", *device, "NN:SERIAL or SERIAL (hex)")->required();
  sub->add_flag("--yes", *yes, "All data on the device will be lost: yes");
  sub->callback([&ctl, device, yes] {
    if (!*yes) {
      // Checked before anything is connected: without the flag nothing reaches the device.
      fail("clear erases every reading on the device; add --yes to clear it");
      ctl.exit_code = EXIT_USAGE;
      return;
    }
    ctl.exit_code = run_short(
        ctl, *device, "clear", [](ConsoleHost& h) { return clear_logger(h); }, true);
  });
}

}  // namespace qlx::ctl
