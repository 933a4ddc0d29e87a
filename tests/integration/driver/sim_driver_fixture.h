#pragma once
// The real local driver over a simulated world: open it, run batches as a client does, and
// collect the report lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/core/clock.h"
#include "common/core/program_side.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"
#include "sim/transport/sim_transport.h"

namespace qlx::test {

// A report record as text; binary frames as "$*T n=N" (addressed: "$*T @ADDR n=N").
inline std::string report_text(const uint8_t* rec, int len) {
  if (len >= 4 && rec[0] == '$' && rec[1] == '*') {
    char buf[64];
    bool addr = rec[2] == 'C' || rec[2] == 'N' || rec[2] == 'M' || rec[2] == 'U';
    if (addr && len >= 8)
      std::snprintf(
          buf, sizeof buf, "$*%c @%X n=%d", rec[2],
          (unsigned(rec[4]) << 24) | (unsigned(rec[5]) << 16) | (unsigned(rec[6]) << 8) | rec[7],
          len - 8);
    else
      std::snprintf(buf, sizeof buf, "$*%c n=%d", rec[2], len - 4);
    return buf;
  }
  return std::string(reinterpret_cast<const char*>(rec), size_t(len));
}

inline nlohmann::json dongle_json(const std::string& desc = "Kestrion Dongle",
                                  uint32_t serial = 0xF001) {
  return {{"description", desc}, {"serial", serial}, {"band", 433}, {"version", 0x32}};
}

inline nlohmann::json world_json(std::vector<nlohmann::json> dongles) {
  nlohmann::json w = {{"seed", 7}, {"dongles", nlohmann::json::array()}};
  for (auto& d : dongles) w["dongles"].push_back(d);
  return w;
}

class SimDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_program_side(&side_);
    // Fast, yet the dongles' 200 ms waits stay far above what a loaded machine needs.
    set_time_scale(0.2);
  }
  void TearDown() override {
    driver_shutdown();
    set_program_side(nullptr);
  }

  // Installs the world as this process's dongles; the transport is freed by driver_shutdown.
  sim::World& use_world(const nlohmann::json& spec) {
    auto t = std::make_unique<SimTransport>(std::make_unique<sim::World>(spec));
    world_ = &t->world();
    set_dongle_transport(std::move(t));
    return *world_;
  }

  std::vector<std::string> take_reports() {
    std::vector<std::string> out;
    uint8_t rec[260];
    for (int n; (n = report_get(rec)) > 0;) out.push_back(report_text(rec, n));
    return out;
  }

  // Sends the lines and ".", runs the parser as the client thread does until the batch is
  // over, and returns every report line of it.
  std::vector<std::string> run_batch(const std::vector<std::string>& lines, int limit_ms = 60000) {
    for (const auto& l : lines) command_put(l.data(), int(l.size()));
    command_put(".", 1);
    std::vector<std::string> out;
    uint64_t end = tick_ms() + uint64_t(limit_ms);
    DriverState& d = driver_state();
    while (tick_ms() < end) {
      parse_next();
      auto r = take_reports();
      out.insert(out.end(), r.begin(), r.end());
      if (d.batch_active == 0 && command_busy() == 0) {
        auto rest = take_reports();
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
      }
      report_wait(10);
    }
    ADD_FAILURE() << "batch did not end";
    return out;
  }

  static int count_prefix(const std::vector<std::string>& r, const std::string& prefix) {
    int n = 0;
    for (const auto& l : r) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  static bool has(const std::vector<std::string>& r, const std::string& line) {
    for (const auto& l : r)
      if (l == line) return true;
    return false;
  }
  static std::string joined(const std::vector<std::string>& r) {
    std::string s;
    for (const auto& l : r) s += l + "\n";
    return s;
  }

  RecordingSide side_;
  sim::World* world_ = nullptr;
};

}  // namespace qlx::test
