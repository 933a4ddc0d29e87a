/*
 * Simulated time drives everything here: ticks fill a simulated logger's memory, a slice of that
 * memory is written as a read-out file, and ingesting the file puts readings, events and alarms
 * into the store. The settings are archived before the first ingest, because the limits an
 * excursion is judged by come from there. The checks then compare what each ingest returned with
 * what the tables hold, and end on the acknowledgement.
 */
#pragma once
// Excursions on both back ends: a simulated logger too warm for three days while nobody reads
// it; the catch-up read-out finds it once, a second ingest and a full read-out over it never
// again, and an acknowledgement is kept as written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "common/core/config.h"
#include "common/formats/d_node.h"
#include "common/formats/par_file.h"
#include "sim/dongle/air.h"
#include "sim/logger/sim_logger.h"
#include "store/excursions.h"
#include "store/store_queries.h"
#include "tests/integration/store/store_cases.h"

namespace qlx::test {

// The counts and the earliest reading are taken over whole tables, not per logger, so db must
// arrive without readings, excursions, settings rows or settings audits of other loggers.
inline void excursion_goal(store::SqlDb& db, const std::string& dir) {
  const uint32_t kSerial = 0x00A141;
  const uint64_t kDay = 86400000, kPeriodMs = 600000;
  // The data directory is global configuration; it is kept here and put back on the last line for
  // whatever runs next.
  std::string saved_data = config().data_dir;
  config().data_dir = dir + "/data";
  sim::LoggerSettings s;
  s.serial = kSerial;
  sim::SimChannel c;
  // 5 give or take 1 stays inside the limits 0 to 8; only a changed base can cross them.
  c.base = 5;
  c.swing = 1;
  c.alarm_low = 0;
  c.alarm_hi = 8;
  c.action = int(ACTION_LOG | ACTION_ALARM);
  s.channels = {c};
  // Counted in units of 2 s: 600000 / 2000 = 300, a reading every 10 minutes.
  s.period_2sec = int(kPeriodMs / 2000);
  s.memory_size = 1u << 20;
  s.fill = 0;
  s.record_live = true;
  s.radio_off = true;
  sim::Air air(3);
  sim::SimLogger lg(s, 0);
  // The set in force, archived as identify does, so the decoder finds its limits.
  logger_dirs(kSerial);
  auto ps = std::make_unique<ParState>();
  std::vector<uint8_t> img = lg.image();
  std::memcpy(ps->device_image, img.data(), img.size());
  ps->image_len = int(img.size());
  ASSERT_EQ(par_image_parse(*ps), 0);
  ps->par_id = lg.cookie();
  ASSERT_EQ(par_file_write(*ps, PAR_FILE_STAMPED), 0);

  std::string raw = config().data_dir + "/00A141/raw";
  // Reads from the read position, or from 0 when full, up to the fill. Moving the read position
  // afterwards makes the next partial read-out start where this one ended.
  auto readout = [&](const char* name, bool full) {
    sim::LoggerMemory& mem = lg.memory();
    uint32_t from = full ? 0 : mem.read_pos(), to = mem.fill();
    std::string path = write_readout(raw, name, mem.read(from, to - from),
                                     {{"start_address", from}, {"end_address", to}});
    mem.set_read_pos(to);
    return ingest(db, path);
  };
  uint64_t m = 0;
  // The day is an absolute end, not a length: m lives outside and carries on from the previous
  // call, so calls must go forward in time.
  auto run_to = [&](double day, float base) {
    lg.spec().channels[0].base = base;
    // The first tick falls one period after the start; two days give 2 * 144 = 288 readings.
    for (; m < uint64_t(day * double(kDay)); m += kPeriodMs) lg.on_tick(air, m + kPeriodMs);
  };
  run_to(2, 5);
  store::IngestSummary first = readout("00A141_day2", false);
  ASSERT_GT(first.readings, 200);
  int64_t day2_events = count_of(db, "SELECT count(*) FROM events WHERE kind = 'excursion'");
  EXPECT_EQ(day2_events, 0);
  EXPECT_TRUE(first.new_excursions.empty());
  run_to(3, 5);
  run_to(6, 10);  // out of reach and too warm
  run_to(8, 5);
  store::IngestSummary late = readout("00A141_day8", false);
  ASSERT_GT(late.readings, 800);
  EXPECT_EQ(count_of(db, "SELECT count(*) FROM events WHERE kind = 'excursion'"), 1);
  // The finding, as collect passes it on.
  ASSERT_EQ(late.new_excursions.size(), 1u);
  EXPECT_EQ(late.new_excursions[0].e.side, "high");
  EXPECT_EQ(late.new_excursions[0].e.channel, 1);
  EXPECT_DOUBLE_EQ(late.new_excursions[0].e.limit, 8);
  EXPECT_TRUE(late.new_excursions[0].e.end);
  EXPECT_FALSE(late.new_excursions[0].name.empty());
  // The same file again is recognised as a whole; the full read-out below is a new file whose 8 *
  // 144 = 1152 readings are all known.
  EXPECT_EQ(ingest(db, raw + "/00A141_day8.qlb").already_stored, true);
  store::IngestSummary full = readout("00A141_day8_full", true);
  EXPECT_EQ(full.readings, 0);
  EXPECT_GT(full.duplicates, 1000);
  EXPECT_EQ(count_of(db, "SELECT count(*) FROM events WHERE kind = 'excursion'"), 1);
  EXPECT_TRUE(full.new_excursions.empty());
  // One set in force throughout: nothing to audit as changed.
  EXPECT_EQ(count_of(db, "SELECT count(*) FROM audit WHERE kind = 'settings'"), 0);
  EXPECT_EQ(count_of(db, "SELECT count(*) FROM logger_settings"), 1);

  int64_t logger = store::logger_id_of(db, "00A141");
  std::vector<store::AlarmRow> alarms = store::query_alarms(db, logger);
  ASSERT_EQ(alarms.size(), 1u);
  const store::Excursion& e = alarms[0].e;
  // One period before the first reading is the simulation's start.
  int64_t t0 = store::as_int(db.query("SELECT min(t) FROM readings", {}).at(0).at(0)) - 600;
  EXPECT_EQ(e.side, "high");
  EXPECT_EQ(e.channel, 1);
  // The first warm reading comes at 3 days and 600 s, 3.007 days, so the tolerance has to exceed
  // one period.
  EXPECT_NEAR(double(e.start - t0) / 86400, 3, 0.01);
  ASSERT_TRUE(e.end);
  EXPECT_NEAR(double(*e.end - t0) / 86400, 6, 0.01);
  // Base 10 plus swing 1.
  EXPECT_NEAR(e.extreme, 11, 0.2);
  EXPECT_EQ(alarms[0].readout_file, "00A141_day8.qlb");

  store::acknowledge_alarm(db, logger, alarms[0].id, {"ops", "door left open", 1766000000});
  alarms = store::query_alarms(db, logger);
  ASSERT_EQ(alarms[0].acks.size(), 1u);
  EXPECT_EQ(alarms[0].acks[0].who, "ops");
  EXPECT_EQ(alarms[0].acks[0].comment, "door left open");
  EXPECT_THROW(store::acknowledge_alarm(db, logger, alarms[0].id + 99, {"ops", "x", 1}),
               store::StoreError);
  // What was acknowledged stays so: no change, no removal.
  EXPECT_THROW(db.exec("UPDATE alarm_acks SET comment = 'nothing happened'", {}),
               store::StoreError);
  EXPECT_THROW(db.exec("DELETE FROM alarm_acks", {}), store::StoreError);
  EXPECT_EQ(count_of(db, "SELECT count(*) FROM alarm_acks WHERE comment = 'door left open'"), 1);
  config().data_dir = saved_data;
}

}  // namespace qlx::test
