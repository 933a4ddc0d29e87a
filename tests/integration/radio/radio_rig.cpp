/*
 * Opens the real driver on a simulated world and works it from the test's own thread. Command
 * lines are queued, parse_next() carries them out, and the report records that come back are
 * sorted into text lines and binary frames until the closing prompt. Driver and transport are set
 * through free functions and so shared by the whole process: one rig must be gone before the next
 * is made.
 */
#include "tests/integration/radio/radio_rig.h"

#include <cstring>
#include <stdexcept>

#include "common/core/binfield.h"
#include "common/core/clock.h"
#include "common/core/log.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"
#include "driver/radio/radio_commands.h"
#include "sim/logger/logger_world.h"
#include "sim/transport/sim_transport.h"

namespace qlx::test {

bool Batch::has(const std::string& line) const {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Searching from position 0 matches only at the start of a line, so the prefix "$C0 " does not
// count "$C100 " lines.
int Batch::count_prefix(const std::string& prefix) const {
  int n = 0;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) ++n;
  return n;
}

std::vector<uint8_t> Batch::data(char type) const {
  std::vector<uint8_t> out;
  for (const ReportFrame& f : frames)
    if (f.type == type) out.insert(out.end(), f.data.begin(), f.data.end());
  return out;
}

nlohmann::json logger_json(uint32_t serial, nlohmann::json extra) {
  nlohmann::json j = {{"kind", "logger"},     {"serial", serial},          {"net", 1},
                      {"fill", 6000},         {"memory_size", 65536},      {"wake_period_ms", 4000},
                      {"signal", {200, 150}}, {"clear_ack_after_ms", 2500}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

nlohmann::json world_json(nlohmann::json devices, double frame_loss) {
  return {{"seed", 7},
          {"faults", {{"frame_loss", frame_loss}}},
          {"dongles",
           {{{"description", "Kestrion Dongle"}, {"serial", 0x00F001}, {"version", 0x32}},
            {{"description", "Kestrion Dongle"}, {"serial", 0x00F002}, {"version", 0x32}}}},
          {"devices", devices}};
}

RadioRig::RadioRig(const nlohmann::json& world, double time_scale) {
  set_time_scale(time_scale);
  sim::sim_loggers_register();
  radio_commands_register();
  auto t = std::make_unique<SimTransport>(std::make_unique<sim::World>(world));
  // The raw pointer is taken before the move below, which leaves t empty.
  transport_ = t.get();
  set_dongle_transport(std::move(t));
  open_result_ = driver_open();
}

RadioRig::~RadioRig() {
  driver_shutdown();
  set_dongle_transport(nullptr);
}

sim::Air& RadioRig::air() {
  return static_cast<SimTransport*>(transport_)->world().air();
}

sim::SimDongle& RadioRig::dongle(int i) {
  return static_cast<SimTransport*>(transport_)->world().dongle(i);
}

void RadioRig::with_logger(uint32_t serial, const std::function<void(sim::SimLogger&)>& fn) {
  sim::Air& a = air();
  bool found = false;
  a.call([&] {
    for (int i = 0; i < a.device_count(); ++i)
      if (auto* l = dynamic_cast<sim::SimLogger*>(&a.device(i)); l && l->serial() == serial) {
        fn(*l);
        found = true;
        return;
      }
  });
  if (!found) throw std::runtime_error("no such logger in the world");
}

Batch RadioRig::run(const std::vector<std::string>& lines, int max_program_ms) {
  Batch b;
  for (const std::string& l : lines) command_put(l.data(), int(l.size()));
  command_put(".", 1);
  uint64_t end = tick_ms() + uint64_t(max_program_ms);
  uint8_t rec[300];
  while (tick_ms() < end) {
    parse_next();
    int n = report_get(rec);
    if (n <= 0) {
      report_wait(20);
      continue;
    }
    // A frame is "$*", a type and one more byte; C, N, M and U frames add a big-endian address in
    // bytes 4 to 7. A U record of 136 bytes thus gives 128 data bytes.
    if (n >= 4 && rec[0] == '$' && rec[1] == '*') {
      ReportFrame f;
      f.type = char(rec[2]);
      bool addressed = std::strchr("CNMU", f.type) != nullptr;
      int off = addressed ? 8 : 4;
      if (addressed && n >= 8) f.address = get_u32_be(rec + 4);
      if (n > off) f.data.assign(rec + off, rec + n);
      b.frames.push_back(std::move(f));
      continue;
    }
    std::string line(reinterpret_cast<const char*>(rec), size_t(n));
    b.lines.push_back(line);
    if (line.rfind("$R", 0) == 0) b.result = std::atoi(line.c_str() + 2);
    // Later records stay queued for idle() or the next run(), such as the second prompt after a
    // cancel. At the deadline the batch is returned as it stands, with result 0 if no "$R" line
    // came.
    if (line == "$>") break;
  }
  return b;
}

// Result 1 does not show that the logger exists: selecting a serial that is not in the world
// succeeds too, and only the next command times out.
Batch RadioRig::select(uint32_t serial, int net) {
  char setup[64], sel[64];
  std::snprintf(setup, sizeof setup, "s1 $%x 0", unsigned(net));
  std::snprintf(sel, sizeof sel, "s17 $%x $%x", unsigned(net), serial);
  return run({setup, sel});
}

std::vector<std::string> RadioRig::idle(int program_ms) {
  std::vector<std::string> out;
  uint64_t end = tick_ms() + uint64_t(program_ms);
  uint8_t rec[300];
  while (tick_ms() < end) {
    parse_next();
    int n;
    while ((n = report_get(rec)) > 0)
      if (rec[1] != '*') out.emplace_back(reinterpret_cast<const char*>(rec), size_t(n));
    sleep_ms(20);
  }
  return out;
}

}  // namespace qlx::test
