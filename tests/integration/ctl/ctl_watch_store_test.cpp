// qlx_ctl watch --store needs no broker: it runs wherever the tests run.
#include <gtest/gtest.h>

#include <set>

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
