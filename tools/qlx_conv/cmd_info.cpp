// qlx_conv info FILE.qlp [--json]: a readable summary of a parameter set, or the same as one
// JSON object for scripts.
#include <cstdio>
#include <string>

#include "common/core/code_page.h"
#include "common/core/time98.h"
#include "common/formats/table_text.h"
#include "common/formats/vp_help.h"
#include "tools/qlx_conv/tool.h"

namespace qlx::conv {

namespace {

std::string json_number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// The device texts as UTF-8, the numbers as numbers.
void print_json(const DNode& d) {
  char when[24];
  time98_format(d.user.cookie, when, 0);
  int unit = 0;
  const char* unit_text = "sec";
  std::string o = "{\"serial\":";
  char sno[16];
  std::snprintf(sno, sizeof sno, "#%06X", d.os.serno);
  json_string(sno, o);
  o += ",\"device_type\":" + std::to_string(d.os.device_typ);
  o += ",\"name\":";
  json_string(device_to_utf8(d.user.loggername), o);
  o += ",\"parameter_set\":";
  json_string(when, o);
  o += ",\"cookie\":" + std::to_string(d.user.cookie);
  uint32_t period = period_to_unit(d.user.periode_2sec, &unit, &unit_text);
  o += ",\"period\":" + std::to_string(period) + ",\"period_unit\":";
  json_string(unit_text, o);
  o += ",\"period_seconds\":" + std::to_string(uint64_t(d.user.periode_2sec) * 2);
  o += ",\"alarm_period_seconds\":" + std::to_string(uint64_t(d.user.periode_alarm) * 2);
  o += ",\"ring_memory\":";
  o += (d.user.memorymode & 1) ? "true" : "false";
  o += ",\"recording\":";
  o += d.user.stopmode == 0xEE ? "false" : "true";
  o += ",\"channels\":[";
  uint32_t n = d.os.anz_lkan < 48 ? d.os.anz_lkan : 48;
  for (uint32_t i = 0; i < n; ++i) {
    const DNodeChannel& c = d.channel[i];
    if (i) o.push_back(',');
    o += "{\"number\":" + std::to_string(i + 1) + ",\"type\":";
    json_string(device_to_utf8(type_name(c.physkan)), o);
    o += ",\"unit\":";
    json_string(device_to_utf8(c.einheit), o);
    o += ",\"id\":" + std::to_string(c.id);
    o += ",\"logged\":";
    o += (c.action & ACTION_LOG) ? "true" : "false";
    if (c.action & ACTION_ALARM)
      o += ",\"alarm_low\":" + json_number(c.alarm_low) +
           ",\"alarm_high\":" + json_number(c.alarm_hi);
    o.push_back('}');
  }
  o += "]}\n";
  std::fputs(o.c_str(), stdout);
}

int run_info(Tool& tool, const std::string& arg, bool json) {
  tool_init(tool);
  InputFile in(arg, ".qlp");
  if (!in.ok()) return EXIT_FAILED;
  const std::string& path = in.path();
  if (load_par_file(path) != 0) return EXIT_FAILED;
  const DNode& d = par_state().d_node;
  if (json) {
    print_json(d);
    return EXIT_OK;
  }
  char when[24];
  time98_format(d.user.cookie, when, 0);
  int unit = 0;
  const char* unit_text = "sec";
  uint32_t period = period_to_unit(d.user.periode_2sec, &unit, &unit_text);
  std::printf("Serial:        #%06X\n", d.os.serno);
  std::printf("Device type:   %u\n", d.os.device_typ);
  std::printf("Logger name:   '%s'\n", device_to_utf8(d.user.loggername).c_str());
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
    std::printf("  #%-2u %-38s unit '%s'", i + 1, type_name(c.physkan),
                device_to_utf8(c.einheit).c_str());
    if (c.id) std::printf(" @%u", c.id);
    std::printf("%s", (c.action & ACTION_LOG) ? "" : " (not logged)");
    if (c.action & ACTION_ALARM) std::printf(" alarm %g .. %g", c.alarm_low, c.alarm_hi);
    std::printf("\n");
  }
  return EXIT_OK;
}

}  // namespace

void register_info(Tool& tool) {
  auto* sub = tool.app.add_subcommand("info", "Summarise a parameter file (.qlp)");
  auto path = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  sub->add_option("FILE", *path, "Parameter file, or - for standard input")->required();
  sub->add_flag("--json", *json, "One JSON object (UTF-8) instead of the summary");
  sub->callback([&tool, path, json] { tool.exit_code = run_info(tool, *path, *json); });
}

}  // namespace qlx::conv
