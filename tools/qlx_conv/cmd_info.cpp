// qlx_conv info FILE.qlp [--json]: a readable summary of a parameter set, or the same as one
// JSON object for scripts.
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "common/core/clock_zone.h"
#include "common/core/code_page.h"
#include "common/core/time98.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/readout_summary.h"
#include "common/formats/vp_help.h"
#include "tools/qlx_conv/tool.h"
#include "workflows/readout_record.h"

namespace qlx::conv {

namespace {

void json_text(std::string_view s, std::string& out) {
  out.push_back('"');
  for (char c : s) {
    // Where char is signed, a UTF-8 byte such as 0xC2 would be negative and fall into the
    // control-byte branch; the unsigned value keeps it out.
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      // An escape takes six characters and the closing zero, so eight bytes are enough.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

std::string json_number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// The device texts as UTF-8, the numbers as numbers.
void print_json(const DNode& d) {
  // The set's time stamp is the PC's standard time when it was made, as the loggers' clocks.
  std::string when = logger_time_iso(d.user.cookie, clock_zone_now());
  int unit = 0;
  const char* unit_text = "sec";
  std::string o = "{\"serial\":";
  char sno[16];
  // The mask keeps the number to six hex digits, which with the closing zero fit the buffer:
  // 0x1A2B gives 001A2B.
  std::snprintf(sno, sizeof sno, "%06X", d.os.serno & 0xFFFFFFu);
  json_text(sno, o);
  o += ",\"device_type\":" + std::to_string(d.os.device_typ);
  o += ",\"name\":";
  json_text(device_to_utf8(d.user.loggername), o);
  o += ",\"parameter_set\":";
  json_text(when, o);
  o += ",\"cookie\":" + std::to_string(d.user.cookie);
  // Gives the period as a count in a unit of its choosing and sets unit_text to match, so the text
  // must be written after this call.
  uint32_t period = period_to_unit(d.user.periode_2sec, &unit, &unit_text);
  o += ",\"period\":" + std::to_string(period) + ",\"period_unit\":";
  json_text(unit_text, o);
  // The set counts periods in steps of two seconds: 30 means 60 seconds. Widening to 64 bits comes
  // before the doubling, so a large count can't wrap.
  o += ",\"period_seconds\":" + std::to_string(uint64_t(d.user.periode_2sec) * 2);
  o += ",\"alarm_period_seconds\":" + std::to_string(uint64_t(d.user.periode_alarm) * 2);
  o += ",\"ring_memory\":";
  // Only bit 0 tells ring from linear memory; the other bits of the mode are ignored.
  o += (d.user.memorymode & 1) ? "true" : "false";
  o += ",\"recording\":";
  o += d.user.stopmode == 0xEE ? "false" : "true";
  o += ",\"channels\":[";
  // The channel count comes from the file, so the loop is held to 48 entries whatever the file
  // states.
  uint32_t n = d.os.anz_lkan < 48 ? d.os.anz_lkan : 48;
  for (uint32_t i = 0; i < n; ++i) {
    const DNodeChannel& c = d.channel[i];
    if (i) o.push_back(',');
    o += "{\"number\":" + std::to_string(i + 1) + ",\"type\":";
    json_text(device_to_utf8(type_name(c.physkan)), o);
    o += ",\"unit\":";
    json_text(unit_to_utf8(c.einheit), o);
    o += ",\"id\":" + std::to_string(c.id);
    o += ",\"logged\":";
    o += (c.action & ACTION_LOG) ? "true" : "false";
    // The two alarm keys appear only for channels with the alarm action, so a reader of the JSON
    // must treat them as optional.
    if (c.action & ACTION_ALARM)
      o += ",\"alarm_low\":" + json_number(c.alarm_low) +
           ",\"alarm_high\":" + json_number(c.alarm_hi);
    o.push_back('}');
  }
  o += "]}\n";
  std::fputs(o.c_str(), stdout);
}

// A readout file: what describes it as a whole (the export's table has the readings).
int run_readout_info(const std::string& path, const std::string& tz, bool json) {
  std::string why = open_problem(path);
  if (!why.empty()) {
    fail("Can't open '%s': %s", path.c_str(), why.c_str());
    return EXIT_FAILED;
  }
  // The zone is settled before decoding because each time printed below is converted with it; a
  // note about the choice is a warning and does not stop the run.
  ClockZone zone;
  std::string note;
  if (!readout_clock_zone(path, tz, zone, note)) {
    fail("--tz: '%s' is not a time zone of this system (such as Europe/Berlin or UTC)", tz.c_str());
    return EXIT_USAGE;
  }
  if (!note.empty()) fail("Warning: %s", note.c_str());
  uint32_t sno = 0;
  // A name without a serial is no failure here: with sno at 0 the JSON has null for the serial and
  // the summary leaves the line out.
  serial_from_file_name(path, &sno);
  // Summarising uses the shared decoder and parameter state, so the loaded set is saved and
  // restored around it.
  DNode saved = par_state().d_node;
  par_state().expected_sno = sno;
  ReadoutSummary s;
  int r = readout_summarise(decoder(), path, s);
  par_state().d_node = saved;
  bool partial = readout_record_partial(path);
  // The first match wins: an early end (-6) hides other failures, and "errors" needs a run that
  // returned 0 but counted errors or has a record that says partial.
  const char* result = r == -6                    ? "ends early"
                       : r != 0                   ? "failed"
                       : s.error_count || partial ? "errors"
                                                  : "ok";
  // A time of 0 means there is none and becomes JSON null, not a date at the start of the clock's
  // count.
  auto when = [&](uint32_t t) {
    return t ? nlohmann::json(logger_time_iso(t, zone)) : nlohmann::json();
  };
  char serial[8];
  std::snprintf(serial, sizeof serial, "%06X", sno & 0xFFFFFFu);
  // Values that are not known become null, so the keys are the same for every readout. The errors
  // figure is half of error_count rounded up: 5 gives 3, and 1 gives 1, so a count above zero
  // never shows as 0.
  nlohmann::json j = {
      {"file", file_name_of(path)},
      {"serial", sno ? nlohmann::json(serial) : nlohmann::json()},
      {"time_zone", zone.name},
      {"standard_offset_west_s", zone.west_s},
      {"start_time", when(s.first_time)},
      {"end_time", when(s.last_time)},
      {"period_s", s.period_s ? nlohmann::json(s.period_s) : nlohmann::json()},
      {"readings", s.readings},
      {"events", s.events},
      {"errors", (s.error_count + 1) / 2},
      {"parameter_sets", s.parameter_sets},
      {"header", s.header},
      {"summary", s.summary},
      {"partial", partial},
      {"result", result},
  };
  if (json) {
    // An indent of -1 keeps the object on one line. The replace handler puts U+FFFD in place of
    // bytes that are not UTF-8; with the default handler dump would throw on them.
    std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fputs(text.c_str(), stdout);
  } else {
    std::printf("File:          %s\n", file_name_of(path).c_str());
    if (sno) std::printf("Serial:        #%s\n", serial);
    std::printf("Time zone:     %s\n", clock_zone_text(zone).c_str());
    if (s.first_time)
      std::printf("Readings:      %u, %s to %s\n", s.readings,
                  logger_time_iso(s.first_time, zone).c_str(),
                  logger_time_iso(s.last_time, zone).c_str());
    else
      std::printf("Readings:      %u\n", s.readings);
    if (s.period_s) std::printf("Period:        %u sec\n", s.period_s);
    std::printf("Events:        %u\n", s.events);
    for (const std::string& p : s.parameter_sets) std::printf("Parameter set: %s\n", p.c_str());
    for (const std::string& l : s.summary) std::printf("%s\n", l.c_str());
    std::printf("Result:        %s%s\n", result, partial ? " (the record says partial)" : "");
  }
  // Mirrors the result word: "ok" gives 0, "errors" and "ends early" give 3, "failed" gives 1. It
  // holds for the JSON and the text form alike.
  if (r == 0 && !s.error_count && !partial) return EXIT_OK;
  return r == 0 || r == -6 ? EXIT_DATA_ERRORS : EXIT_FAILED;
}

// The extension decides the path: .qlb goes to run_readout_info, and anything else, standard input
// included, is loaded as a parameter file.
int run_info(Tool& tool, const std::string& arg, bool json, const std::string& tz) {
  tool_init(tool);
  size_t dot = path_extension(arg);
  std::string ext = dot == std::string::npos ? "" : arg.substr(dot);
  // Lower case makes FILE.QLB count as .qlb. The cast is needed because tolower is undefined for
  // negative values other than EOF.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".qlb") return run_readout_info(arg, tz, json);
  InputFile in(arg, ".qlp");
  if (!in.ok()) return EXIT_FAILED;
  const std::string& path = in.path();
  if (load_par_file(path) != 0) return EXIT_FAILED;
  // A reference into the program-wide state that load_par_file has just filled, not a copy;
  // nothing may load another set while it is in use.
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
  // An alarm period of 0 leaves the line out. The call reuses unit and unit_text, which is why the
  // normal period is printed before it.
  if (d.user.periode_alarm) {
    uint32_t ap = period_to_unit(d.user.periode_alarm, &unit, &unit_text);
    std::printf("Alarm period:  %u %s\n", ap, unit_text);
  }
  std::printf("Memory mode:   %s\n", (d.user.memorymode & 1) ? "ring (overwrites the oldest data)"
                                                             : "linear (stops when full)");
  if (d.user.stopmode == 0xEE) std::printf("Recording:     disabled\n");
  std::printf("Channels:      %u\n", d.os.anz_lkan);
  // The line above prints the count as stored, while the list stops at 48 channels.
  uint32_t n = d.os.anz_lkan < 48 ? d.os.anz_lkan : 48;
  for (uint32_t i = 0; i < n; ++i) {
    const DNodeChannel& c = d.channel[i];
    std::printf("  #%-2u %-38s unit '%s'", i + 1, type_name(c.physkan),
                device_to_utf8(c.einheit).c_str());
    // Only an id other than 0 is shown, as @ and the number.
    if (c.id) std::printf(" @%u", c.id);
    std::printf("%s", (c.action & ACTION_LOG) ? "" : " (not logged)");
    if (c.action & ACTION_ALARM) std::printf(" alarm %g .. %g", c.alarm_low, c.alarm_hi);
    std::printf("\n");
  }
  return EXIT_OK;
}

}  // namespace

void register_info(Tool& tool) {
  auto* sub =
      tool.app.add_subcommand("info", "Summarise a parameter file (.qlp) or a readout file (.qlb)");
  // Shared pointers, since the callback outlives this function and parsing fills these values
  // before it runs.
  auto path = std::make_shared<std::string>();
  auto tz = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  sub->add_option("FILE", *path,
                  "Parameter or readout file, or - for a parameter file on "
                  "standard input")
      ->required();
  sub->add_flag("--json", *json, "One JSON object (UTF-8) instead of the summary");
  sub->add_option("--tz", *tz, "For a readout: the time zone of the PC that read it out");
  // Status 3 is left out of the failure object because run_readout_info has then already printed
  // its full JSON; a second object would spoil the output for a script.
  sub->callback([&tool, path, json, tz] {
    tool.exit_code = run_info(tool, *path, *json, *tz);
    // A script that asked for JSON gets JSON also when it failed.
    if (*json && tool.exit_code != EXIT_OK && tool.exit_code != EXIT_DATA_ERRORS)
      print_json_failure(tool.exit_code);
  });
}

}  // namespace qlx::conv
