#pragma once
// Clock drift on both back ends: a simulated logger whose clock gains 5 s a day and jumps once,
// identified and read out at irregular times over 60 simulated days.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/formats/clock_contact_log.h"
#include "sim/dongle/air.h"
#include "sim/logger/sim_logger.h"
#include "store/clock_drift.h"
#include "store/store_queries.h"
#include "tests/integration/store/store_cases.h"

namespace qlx::test {

inline int64_t llabs64(int64_t v) {
  return v < 0 ? -v : v;
}

struct DriftWorld {
  static constexpr uint32_t kSerial = 0x00A131;
  static constexpr uint64_t kDay = 86400000;
  static constexpr uint64_t kPeriodMs = 300000;  // a reading every 5 minutes
  static constexpr double kJumpDay = 31.3;
  static constexpr int kJumpS = 40;
  std::string raw, log;
  int64_t base_utc_ms = 0;      // the true time at the start, when the clock was right
  int64_t jump_window[2] = {};  // PC times (ms) of the contacts around the jump
  double drift_ppm = 5.0 / 86400 * 1e6;
};

// Runs the logger for 60 days; contacts go to the clock log, read-outs into the store.
inline DriftWorld drift_world(store::SqlDb& db, const std::string& dir) {
  DriftWorld w;
  sim::LoggerSettings s;
  s.serial = DriftWorld::kSerial;
  s.channels = {sim::SimChannel{}};
  s.period_2sec = int(DriftWorld::kPeriodMs / 2000);
  s.memory_size = 4u << 20;
  s.fill = 0;
  s.record_live = true;
  s.radio_off = true;
  s.clock_offset_s = 0;
  s.clock_drift_ppm = w.drift_ppm;
  s.clock_jumps = {{DriftWorld::kJumpDay * 86400, DriftWorld::kJumpS}};
  sim::Air air(7);
  sim::SimLogger lg(s, 0);
  w.base_utc_ms = utc_of(lg.clock_2sec(0)) * 1000;
  w.raw = dir + "/00A131/raw";
  w.log = dir + "/00A131/clock_contacts.jsonl";
  std::filesystem::create_directories(w.raw);
  ClockZone utc{"UTC", 0};
  uint32_t rng = 12345;
  auto next = [&](double lo_days, double hi_days) {
    rng = rng * 1103515245u + 12345u;
    double u = double((rng >> 8) & 0xFFFF) / 65536.0;
    return uint64_t((lo_days + (hi_days - lo_days) * u) * double(DriftWorld::kDay));
  };
  auto contact = [&](uint64_t m) {
    // The request goes out at m; the logger answers 40 ms later, the reply is back at 90 ms.
    ClockContact c =
        clock_contact_of(DriftWorld::kSerial, lg.clock_2sec(m + 40), w.base_utc_ms + int64_t(m),
                         w.base_utc_ms + int64_t(m) + 90, utc, "identify");
    c.pc_sync = "yes";
    EXPECT_EQ(clock_contact_append(w.log, c), 0);
    if (m < uint64_t(DriftWorld::kJumpDay * DriftWorld::kDay)) w.jump_window[0] = c.pc_utc_ms;
    if (m > uint64_t(DriftWorld::kJumpDay * DriftWorld::kDay) && !w.jump_window[1])
      w.jump_window[1] = c.pc_utc_ms;
  };
  int readouts = 0;
  auto readout = [&](uint64_t m) {
    contact(m);
    sim::LoggerMemory& mem = lg.memory();
    uint32_t from = mem.read_pos(), to = mem.fill();
    char name[40];
    std::snprintf(name, sizeof name, "00A131_day%05.2f", double(m) / double(DriftWorld::kDay));
    std::string path = write_readout(w.raw, name, mem.read(from, to - from),
                                     {{"start_address", from}, {"end_address", to}});
    mem.set_read_pos(to);
    ++readouts;
    store::IngestSummary sum = ingest(db, path);
    EXPECT_GT(sum.readings, 0) << path;
  };
  // Set when it was put out, as a synchronise does.
  ClockContact set{DriftWorld::kSerial, w.base_utc_ms, 0, "sync_after", "yes"};
  EXPECT_EQ(clock_contact_append(w.log, set), 0);
  const uint64_t end = 60 * DriftWorld::kDay;
  uint64_t next_contact = next(0.3, 3), next_readout = next(4, 11);
  for (uint64_t m = DriftWorld::kPeriodMs; m <= end; m += DriftWorld::kPeriodMs) {
    lg.on_tick(air, m);
    uint64_t at = m + 1000;  // a second after the reading
    if (at >= next_contact) {
      contact(at);
      next_contact = at + next(0.3, 3);
    }
    if (at >= next_readout) {
      readout(at);
      next_readout = at + next(4, 11);
    }
  }
  readout(end + 1000);
  EXPECT_GE(readouts, 6);
  return w;
}

inline void drift_goal(store::SqlDb& db, const std::string& dir) {
  DriftWorld w = drift_world(db, dir);
  int64_t logger = store::logger_id_of(db, "00A131");
  int64_t checked = 0, worst = 0, worst_raw = 0;
  double logger_period_s = double(DriftWorld::kPeriodMs) / 1000 * (1 + w.drift_ppm * 1e-6);
  int64_t base_s = w.base_utc_ms / 1000;
  db.each("SELECT t, t_corrected FROM readings WHERE logger_id = $1 AND channel = 1 ORDER BY t",
          {logger}, [&](const store::SqlRow& r) {
            int64_t t = store::as_int(r[0]);
            ASSERT_FALSE(store::is_null(r[1])) << "reading at " << t << " has no corrected time";
            int64_t tc = store::as_int(r[1]);
            // The reading's number by the logger's own clock (the jump is far below a period).
            int64_t k = std::llround(double(t - base_s) / logger_period_s);
            int64_t truth = base_s + k * int64_t(DriftWorld::kPeriodMs / 1000);
            worst_raw = std::max(worst_raw, llabs64(t - truth));
            // Between the contacts around the jump nobody can know when it happened.
            if (tc * 1000 > w.jump_window[0] - 60000 && tc * 1000 < w.jump_window[1] + 60000)
              return;
            ++checked;
            worst = std::max(worst, llabs64(tc - truth));
            EXPECT_LE(llabs64(tc - truth), 2) << "reading " << k << " at " << store::iso_utc(t);
          });
  EXPECT_GT(checked, 15000);
  EXPECT_GE(worst_raw, 300);  // 60 days at 5 s a day, and the jump
  EXPECT_LE(worst, 2);

  // The drift is told (57.9 ppm over a limit of 50) once per run of the clock, the jump once.
  store::DriftReport r = store::drift_report(store::clock_points(db, logger), 50);
  ASSERT_TRUE(r.rate_ppm);
  EXPECT_NEAR(*r.rate_ppm, w.drift_ppm, 3);
  int jumps = 0;
  for (const auto& p : r.points)
    if (p.jump) {
      ++jumps;
      EXPECT_NEAR(p.jump_s, DriftWorld::kJumpS, 3);
    }
  EXPECT_EQ(jumps, 1);
  EXPECT_EQ(count_of(db,
                     "SELECT count(*) FROM events WHERE kind = 'clock' AND text LIKE "
                     "'clock jumped by +%'"),
            1);
  EXPECT_EQ(count_of(db,
                     "SELECT count(*) FROM events WHERE kind = 'clock' AND text LIKE "
                     "'clock drifts +5%'"),
            2);

  // Series: corrected by default, the logger's own time on request.
  auto last_time = [&](bool logger_time) {
    std::string path = dir + "/series.csv";
    FILE* f = std::fopen(path.c_str(), "wb");
    store::SeriesQuery q;
    q.serial = "00A131";
    q.logger_time = logger_time;
    EXPECT_GT(store::write_series(db, q, f), 0);
    std::fclose(f);
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return *store::parse_time_arg(last.substr(0, last.find(',')));
  };
  int64_t corrected = last_time(false), own = last_time(true);
  int64_t off_grid = (corrected - base_s + 150) % 300 - 150;
  EXPECT_LE(llabs64(off_grid), 2);
  EXPECT_NEAR(double(own - corrected), 60 * 5 + DriftWorld::kJumpS, 3);
}

}  // namespace qlx::test
