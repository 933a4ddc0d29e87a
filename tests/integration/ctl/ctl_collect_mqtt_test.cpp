// qlx_ctl collect --mqtt against a real broker: the read-out progress of each logger, only the
// newest reading of a read-out (with its own time and the contact's) on a topic of its own,
// the watcher's state untouched, and a broker that is down or refuses the login.
#include <gtest/gtest.h>

#include "tests/integration/ctl/ctl_fixture.h"
#include "tests/integration/ctl/eventually.h"
#include "tests/integration/ctl/mqtt_broker.h"

using namespace qlx::test;
using nlohmann::json;

namespace {

// Subscribed for sure: a probe of its own came back.
void wait_subscribed(Subscriber& s) {
  ASSERT_TRUE(eventually([&] {
    s.publish("qlx/probe", "x", false);
    return eventually([&] { return s.last("qlx/probe").has_value(); }, 200);
  }));
}

std::vector<json> live_payloads(Subscriber& s, const std::string& topic) {
  std::vector<json> out;
  for (const Heard& h : s.heard())
    if (h.topic == topic && !h.retained) out.push_back(json::parse(h.payload, nullptr, false));
  return out;
}

}  // namespace

TEST_F(CtlTest, CollectPublishesItsProgressAndOnlyTheNewestReading) {
  Broker broker(home);
  ASSERT_TRUE(broker.start());
  Subscriber sub(broker.port(), "qlx/#");
  wait_subscribed(sub);
  // A site that keeps its loggers between the runs; enough data for a read-out of seconds
  // (the simulated radio's pace), so it reports its bytes on the way.
  Daemon site(write_world("w.json",
                          world({logger(0xA101, 1, {{"fill", 120000}, {"memory_size", 262144}})})));
  ASSERT_GT(site.port(), 0);
  auto collect = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--tcp",      site.tcp(), "collect", "--mqtt",
                                     broker.url(), "--wait",   "10"};
    args.insert(args.end(), more.begin(), more.end());
    return ctl(args, "none");
  };
  RunResult r = collect({"--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The result is the same document as without a broker.
  json doc = r.json();
  ASSERT_TRUE(doc.is_object()) << r.out;
  ASSERT_EQ(doc["loggers"].size(), 1u) << r.out;
  EXPECT_EQ(doc["loggers"][0]["result"], "complete");

  std::vector<json> steps;
  ASSERT_TRUE(eventually([&] {
    steps = live_payloads(sub, "qlx/00A101/collect");
    return !steps.empty() && steps.back()["stage"] == "done";
  })) << r.err;
  EXPECT_EQ(steps.front()["stage"], "started");
  long last_bytes = 0;
  int reading = 0;
  for (const json& s : steps) {
    EXPECT_EQ(s["serial"], "00A101");
    if (s["stage"] != "reading") continue;
    ++reading;
    EXPECT_GT(s["bytes"].get<long>(), last_bytes) << s;
    last_bytes = s["bytes"];
    EXPECT_GT(s["percent"].get<double>(), 0.0) << s;
    EXPECT_LE(s["percent"].get<double>(), 100.0) << s;
  }
  EXPECT_GE(reading, 1) << "no progress on the way";
  EXPECT_EQ(steps.back()["result"], "complete");
  EXPECT_GT(steps.back()["bytes"].get<long>(), 0);

  std::vector<json> readings;
  ASSERT_TRUE(
      eventually([&] { return !(readings = live_payloads(sub, "qlx/00A101/reading")).empty(); }));
  ASSERT_EQ(readings.size(), 1u);  // one read-out of many readings: the newest alone
  const json& nr = readings[0];
  ASSERT_TRUE(nr["values"].is_object() && !nr["values"].empty()) << nr;
  EXPECT_TRUE(nr["values"].contains("ch1")) << nr;
  // Its own time beside that of the contact that brought it (the simulated logger's clock
  // runs at the test's speed, so the two are not compared).
  ASSERT_TRUE(nr["time"].is_string() && nr["last_seen"].is_string()) << nr;
  EXPECT_EQ(nr["time"].get<std::string>().size(), 20u) << nr;  // 2026-12-19T06:00:00Z
  EXPECT_EQ(nr["values"]["ch1"]["time"], nr["time"]);
  // Retained for whoever comes later; the watcher's topics are left alone.
  auto kept = retained_now(broker.port(), "qlx/#");
  EXPECT_TRUE(kept.count("qlx/00A101/reading"));
  for (const Heard& h : sub.heard()) {
    EXPECT_NE(h.topic, "qlx/00A101/state");
    EXPECT_NE(h.topic, "qlx/bridge/state");
  }

  // Nothing new the second time: progress, and no reading published again.
  RunResult again = collect({"-q"});
  EXPECT_EQ(again.status, 0) << again.err;
  ASSERT_TRUE(eventually([&] {
    auto s = live_payloads(sub, "qlx/00A101/collect");
    return s.size() > steps.size() && s.back()["result"] == "no new data";
  })) << again.err;
  EXPECT_EQ(live_payloads(sub, "qlx/00A101/reading").size(), 1u);
}

// The collection is the job: a broker that is down does not stop it; one that refuses the
// login is a failure before anything is read.
TEST_F(CtlTest, CollectWithABrokerDownOrRefusing) {
  Broker broker(home, {{"qlx", "right-secret"}});
  ASSERT_TRUE(broker.start());
  std::string w = "sim:" + write_world("w.json", world({logger(0xA101, 1, {{"fill", 3000}})}));
  const std::string refused = "mqtt://qlx:wrong-secret@127.0.0.1:" + std::to_string(broker.port());
  const std::string down = "mqtt://127.0.0.1:" + std::to_string(free_loopback_port());
  struct Case {
    std::string url;
    int status;
    const char* says;
  } cases[] = {{down, 0, "not reached"}, {refused, 1, "refused the login"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    RunResult r = ctl({"collect", "--mqtt", c.url, "--wait", "10", "--json"}, w);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    // Only the one that went on read the logger.
    json doc = json::parse(r.out, nullptr, false);
    bool read = doc.is_object() && doc.contains("loggers") && !doc["loggers"].empty() &&
                doc["loggers"][0]["result"] == "complete";
    EXPECT_EQ(read, c.status == 0) << r.out;
  }
}
