// qlx_conv info FILE.qlp: a readable summary of a parameter set.
#include <cstdio>

#include "common/core/time98.h"
#include "common/formats/vp_help.h"
#include "tools/qlx_conv/tool.h"

namespace qlx::conv {

namespace {

int run_info(Tool& tool, const std::string& path) {
  tool_init(tool);
  if (load_par_file(path) != 0) return 1;
  const DNode& d = par_state().d_node;
  char when[24];
  time98_format(d.user.cookie, when, 0);
  int unit = 0;
  const char* unit_text = "sec";
  uint32_t period = period_to_unit(d.user.periode_2sec, &unit, &unit_text);
  std::printf("Serial:        #%06X\n", d.os.serno);
  std::printf("Device type:   %u\n", d.os.device_typ);
  std::printf("Logger name:   '%s'\n", d.user.loggername);
  std::printf("Parameter set: %s\n", when);
  std::printf("Period:        %u %s\n", period, unit_text);
  if (d.user.periode_alarm) {
    uint32_t ap = period_to_unit(d.user.periode_alarm, &unit, &unit_text);
    std::printf("Alarm period:  %u %s\n", ap, unit_text);
  }
  std::printf("Memory mode:   %s\n", (d.user.memorymode & 1) ? "ring (overwrites the oldest data)"
                                                             : "linear (stops when full)");
  if (d.user.stopmode == 0xEE) std::printf("Recording:     disabled\n");
  std::printf("Channels:      %u\n", d.os.anz_lkan);
  uint32_t n = d.os.anz_lkan < 48 ? d.os.anz_lkan : 48;
  for (uint32_t i = 0; i < n; ++i) {
    const DNodeChannel& c = d.channel[i];
    std::printf("  #%-2u %-38s unit '%s'", i + 1, type_name(c.physkan), c.einheit);
    if (c.id) std::printf(" @%u", c.id);
    std::printf("%s", (c.action & ACTION_LOG) ? "" : " (not logged)");
    if (c.action & ACTION_ALARM) std::printf(" alarm %g .. %g", c.alarm_low, c.alarm_hi);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

void register_info(Tool& tool) {
  auto* sub = tool.app.add_subcommand("info", "Summarise a parameter file (.qlp)");
  auto path = std::make_shared<std::string>();
  sub->add_option("FILE", *path, "Parameter file")->required();
  sub->callback([&tool, path] { tool.exit_code = run_info(tool, *path); });
}

}  // namespace qlx::conv
