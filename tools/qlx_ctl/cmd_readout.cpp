// qlx_ctl readout DEVICE: the device memory into data/SNO/raw, converted to CSV and log.
#include <cstdio>

#include "tools/qlx_ctl/device_readout.h"

namespace qlx::ctl {
namespace {

// Opens the device, runs one read-out in the mode the flags chose and prints its outcome, as JSON
// or as the paths of the files that came of it. Paths left empty are skipped, so the plain output
// holds file names only. The status of the outcome becomes the exit code, and the outcome is
// printed even when that status is not EXIT_OK.
int run_readout(Ctl& ctl, const std::string& device, ReadoutMode mode, int retries) {
  DeviceSession s(ctl);
  int r = s.open(device);
  if (r != EXIT_OK) return r;
  ReadoutOutcome o = readout_current(s, mode, retries);
  if (ctl.opt.json) {
    nlohmann::json j = outcome_json(o);
    j["device"] = device_text_of(s.device);
    j["interface"] = s.iface;
    print_json(j);
  } else {
    for (const std::string* p : {&o.qlb, &o.csv, &o.log, &o.record})
      if (!p->empty()) std::printf("%s\n", p->c_str());
  }
  // A stated reason wins. Without one, a bad status is reported with its result and byte count,
  // except for "failed" and "not reached", which get no message here.
  if (!o.reason.empty())
    fail("read-out of %s: %s", device_text_of(s.device).c_str(), o.reason.c_str());
  else if (o.status != EXIT_OK && o.result != "failed" && o.result != "not reached")
    fail("read-out of %s: %s after %ld bytes", device_text_of(s.device).c_str(), o.result.c_str(),
         o.bytes);
  return o.status;
}

}  // namespace

void register_readout(Ctl& ctl) {
  auto* sub = ctl.app.add_subcommand("readout", "Read out a device into data/SNO/raw");
  auto device = std::make_shared<std::string>();
  auto full = std::make_shared<bool>(false);
  auto incremental = std::make_shared<bool>(false);
  auto retries = std::make_shared<int>(3);
  sub->add_option("DEVICE", *device, "NN:SERIAL or SERIAL (hex)")->required();
  auto* f = sub->add_flag("--full", *full, "The whole memory");
  sub->add_flag("--incremental", *incremental,
                "Only what is new since the last read-out (the default when there is some)")
      ->excludes(f);
  sub->add_option("--retries", *retries,
                  "How often a read-out stopped by the radio continues (default 3)")
      ->check(CLI::Range(0, 100));
  sub->callback([&ctl, device, full, incremental, retries] {
    // excludes() above rejects both flags together, so the order of these tests decides nothing;
    // neither flag gives Auto.
    ReadoutMode m = *full          ? ReadoutMode::Full
                    : *incremental ? ReadoutMode::Incremental
                                   : ReadoutMode::Auto;
    ctl.exit_code = run_readout(ctl, *device, m, *retries);
  });
}

}  // namespace qlx::ctl
