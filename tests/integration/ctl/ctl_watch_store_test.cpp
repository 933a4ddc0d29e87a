// qlx_ctl watch --store needs no broker: it runs wherever the tests run.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <sstream>

#include "store/live_readings.h"
#include "store/store.h"
#include "tests/integration/ctl/watch_world.h"

using namespace qlx;
using namespace qlx::test;

namespace {
using WatchTest = WatchWorldTest;
}  // namespace

// --store without a broker: every beacon's live values become live readings, once each, and
// the read-out readings stay untouched.
TEST_F(WatchTest, LiveValuesGoIntoTheStore) {
  std::string db_file = home + "/live.sqlite";
  Watch w(home, world_file, {"--store=" + db_file, "-q"});
  auto live_of = [&](uint32_t s) {
    try {
      auto db = qlx::store::store_open(db_file);
      return qlx::store::query_live_readings(*db, sno(s), 0, INT64_MAX);
    } catch (const qlx::store::StoreError&) {
      return std::vector<qlx::store::LiveReadingRow>{};
    }
  };
  auto beacons_of = [&](uint32_t s) {
    std::set<int64_t> times;
    for (const auto& r : live_of(s)) times.insert(r.t_ms);
    return times.size();
  };
  ASSERT_TRUE(eventually([&] { return beacons_of(LIVE) >= 2 && beacons_of(ALARM) >= 1; }))
      << w.err();
  EXPECT_EQ(w.end(SIGTERM), 0) << w.err();

  auto rows = live_of(LIVE);
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    EXPECT_GE(r.channel, 1);
    EXPECT_FALSE(r.unit.empty());
    EXPECT_FALSE(r.interface.empty());
    EXPECT_GT(r.t_ms, 1600000000000);  // UTC milliseconds
  }
  EXPECT_TRUE(live_of(BOOT).empty());  // its beacons carry no values

  auto db = qlx::store::store_open(db_file);
  // The same beacon stored again (another dongle, a restart) adds nothing.
  EXPECT_EQ(qlx::store::add_live_readings(*db, sno(LIVE), "01", {rows.front()}), 0);
  EXPECT_EQ(live_of(LIVE).size(), rows.size());
  EXPECT_EQ(qlx::store::as_int(db->query("SELECT count(*) FROM readings").at(0).at(0)), 0);
  EXPECT_EQ(qlx::store::as_int(db->query("SELECT count(*) FROM readouts").at(0).at(0)), 0);
}

// The store's figures say LIVE's memory wrapped before the collection now due: one event,
// however many beacons follow; the logger the store knows nothing of gets none.
TEST_F(WatchTest, StoreFiguresOfAWrapGiveOneEvent) {
  std::string db_file = home + "/wrap.sqlite";
  {
    auto db = qlx::store::store_open(db_file);
    int64_t now = int64_t(std::time(nullptr));
    db->exec("INSERT INTO loggers (serial) VALUES ($1)", {sno(LIVE)});
    for (int day : {2, 1})
      db->exec(
          "INSERT INTO readouts (logger_id, file_name, file_bytes, sha256, read_at, stored_at) "
          "SELECT logger_id, 'earlier.qlb', 0, $1, $2, $2 FROM loggers",
          {"planted" + std::to_string(day), now - day * 86400});
    // 4096 bytes, 16 a reading every minute: full 4 h 16 min after the last read-out.
    db->exec(
        "INSERT INTO logger_memory (logger_id, memory_bytes, written_bytes, read_bytes, at_t, "
        "bytes_per_reading, period_s) SELECT logger_id, 4096, 9000, 9000, $1, 16, 60 FROM "
        "loggers",
        {now - 86400});
  }
  Watch w(home, world_file, {"--store=" + db_file, "--json", "-q"});
  auto wrap_events = [&] {
    std::vector<json> found;
    std::istringstream in(w.out());
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("event", "") == "memory_wrap") found.push_back(j);
    }
    return found;
  };
  auto beacons = [&] {
    std::istringstream in(w.out());
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(sno(LIVE)) != std::string::npos;
    return n;
  };
  ASSERT_TRUE(eventually([&] { return !wrap_events().empty(); })) << w.out() << w.err();
  size_t seen = beacons();
  ASSERT_TRUE(eventually([&] { return beacons() >= seen + 3; })) << w.out();
  EXPECT_EQ(w.end(SIGTERM), 0) << w.err();
  std::vector<json> events = wrap_events();
  ASSERT_EQ(events.size(), 1u) << w.out();
  EXPECT_EQ(events[0]["serial"], sno(LIVE));
  EXPECT_GT(events[0]["readings_at_risk"].get<int64_t>(), 1000) << events[0];
  EXPECT_TRUE(events[0]["at"].is_string()) << events[0];
  EXPECT_NE(events[0]["message"].get<std::string>().find(sno(LIVE)), std::string::npos);
}
