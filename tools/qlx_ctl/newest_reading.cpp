/*
 * Decodes a readout file and returns its last usable reading as JSON. newest_reading() runs the
 * shared decoder over the file with a NewestSink, which overwrites what it holds at each usable
 * reading, so the last one delivered remains. The clock zone found beforehand turns that reading's
 * raw time into the text put on the reading and on each value.
 */
#include "tools/qlx_ctl/newest_reading.h"

#include <optional>

#include "common/core/clock_zone.h"
#include "common/formats/d_node.h"
#include "common/formats/file_names.h"
#include "common/formats/reading_columns.h"
#include "common/formats/readout_decoder.h"
#include "tools/qlx_ctl/beacon_report.h"
#include "workflows/readout_history.h"
#include "workflows/readout_record.h"

namespace qlx::ctl {
namespace {

// Holds its own strings, so it can be used after the decoder has closed the file.
struct Value {
  int channel = 0;
  std::string name, unit;
  double value = 0;
};

// Keeps the last reading that has a time and a value.
class NewestSink final : public ReadingSink {
 public:
  void columns(const Decoder&, const uint8_t*, int) override {}
  void reading(const Decoder& dec, uint32_t time, const uint8_t* cols, int n) override {
    // A reading without a time cannot be placed, so the earlier one is kept.
    if (time == 0) return;
    std::vector<Value> values;
    for (int c = 0; c < n; ++c) {
      int s = cols[c];
      // The measuring channels; housekeeping (battery, energy) is no channel of the logger.
      if (s >= PAR_CHANNELS) continue;
      const ValueSlot& v = dec.slot[s];
      uint32_t code;
      double x;
      if (v.kind == VK_NONE || value_error_code(v, &code) || !v.reading(x)) continue;
      // Slots count from 0, channels from 1: slot 0 becomes "ch1".
      values.push_back({s + 1, column_name(v), normal_unit(column_unit(v)), dec.shown_value(s, x)});
    }
    // A reading with nothing but error codes or empty slots must not displace an earlier one with
    // values.
    if (values.empty()) return;
    time98 = time;
    newest = std::move(values);
  }
  void event(const char*, size_t, uint32_t) override {}

  uint32_t time98 = 0;
  std::vector<Value> newest;
};

}  // namespace

nlohmann::json newest_reading(const std::string& qlb_path) {
  ClockZone zone;
  std::string note;
  readout_clock_zone(qlb_path, "", zone, note);
  // The decoding loads the file's parameter sets; the caller's stays in force.
  DNode saved = par_state().d_node;
  uint32_t sno = 0;
  if (serial_from_file_name(qlb_path, &sno)) par_state().expected_sno = sno;
  Decoder& dec = decoder();
  dec.set_context(readout_context(qlb_path));
  NewestSink sink;
  int r = dec.readout_export(qlb_path.c_str(), -1, sink);
  dec.conv_close();
  par_state().d_node = saved;
  // Result -6 is accepted like 0, provided a reading was kept; other results give null even if the
  // sink holds one.
  if ((r != 0 && r != -6) || sink.newest.empty()) return nullptr;
  std::string time = logger_time_iso(sink.time98, zone);
  nlohmann::json values = nlohmann::json::object();
  for (const Value& v : sink.newest)
    values["ch" + std::to_string(v.channel)] = {
        {"name", v.name}, {"value", v.value}, {"unit", v.unit}, {"time", time}};
  return {{"time", time}, {"values", values}};
}

}  // namespace qlx::ctl
