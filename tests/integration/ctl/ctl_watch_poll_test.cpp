// qlx_ctl watch over qlx_netd whose driver is one from before beacon reports (it takes
// `h 3` for a plain list request): the watch polls the device list and still reports each
// logger's beacons, and says so once; with a current driver it never polls.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/integration/ctl/watch_world.h"

using namespace qlx;
using namespace qlx::test;

namespace {

using WatchTest = WatchWorldTest;

// The beacon times of each logger in the watcher's JSON lines.
std::map<std::string, std::vector<std::string>> beacon_times(const std::string& out) {
  std::map<std::string, std::vector<std::string>> by_serial;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    json j = json::parse(l, nullptr, false);
    if (j.is_object() && j["type"] == "beacon") by_serial[j["serial"]].push_back(j["time"]);
  }
  return by_serial;
}

}  // namespace

TEST_F(WatchTest, ADriverWithoutBeaconReportsIsPolled) {
  const char* const POLLING = "sends no beacon reports";
  for (bool reports : {false, true}) {
    SCOPED_TRACE(reports ? "current driver" : "older driver");
    json w = watch_world();
    w["driver_beacon_reports"] = reports;
    Daemon d(write_world(reports ? "new.json" : "old.json", w));
    ASSERT_GT(d.port(), 0);
    // -q as the watcher of several interfaces starts its children: the message shows all the same.
    Watch watch(home, world_file, {"--tcp", d.tcp(), "--json", "-q"});
    // Heard again and again, each beacon at its own time.
    ASSERT_TRUE(eventually([&] {
      auto t = beacon_times(watch.out());
      return t["00A101"].size() >= 3 && t["00A102"].size() >= 2;
    })) << watch.out()
        << watch.err();
    auto t = beacon_times(watch.out());
    auto& live = t["00A101"];
    for (size_t i = 1; i < live.size(); ++i) EXPECT_LT(live[i - 1], live[i]) << i;
    EXPECT_EQ(watch.end(SIGTERM), 0) << watch.err();
    std::string err = watch.err();
    size_t said = err.find(POLLING);
    if (reports) {
      EXPECT_EQ(said, std::string::npos) << err;
    } else {
      ASSERT_NE(said, std::string::npos) << err;
      EXPECT_EQ(err.find(POLLING, said + 1), std::string::npos) << "said more than once: " << err;
    }
  }
}
