// qlx_ctl collect --mqtt against a real broker: the read-out progress of each logger, only the
// newest reading of a read-out (with its own time and the contact's) on a topic of its own,
// the watcher's state untouched, a broker that is down or refuses the login, and the events
// of what the store found.
#include <gtest/gtest.h>

#include "store/store_queries.h"
#include "tests/integration/ctl/ctl_fixture.h"
#include "tests/integration/ctl/eventually.h"
#include "tests/integration/ctl/mqtt_broker.h"
#include "tests/integration/ctl/planted_history.h"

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

// What the ingest finds reaches the broker: a logger whose second channel has stood beyond
// its high limit since its memory began, and whose small memory wraps before the next daily
// collection, gives one event of each; the next collection continues that excursion and
// raises none. qlx_store ingest of the same file lists the same finding.
TEST_F(CtlTest, CollectPublishesWhatTheStoreFoundOnce) {
  Broker broker(home);
  ASSERT_TRUE(broker.start());
  Subscriber sub(broker.port(), "qlx/#");
  wait_subscribed(sub);
  const json in_limits = {{"type", 2},        {"unit", "oC"},     {"base", 21.0}, {"swing", 3.0},
                          {"alarm_low", 5.0}, {"alarm_hi", 30.0}, {"action", 5}};
  const json too_warm = {{"type", 2},        {"unit", "oC"},    {"base", 12.0}, {"swing", 0.0},
                         {"alarm_low", 0.0}, {"alarm_hi", 8.0}, {"action", 5}};
  // A site that keeps its logger between the runs, so the second one reads on.
  Daemon site(write_world("w.json", world({logger(0xA1E1, 1,
                                                  {{"memory_size", 4096},
                                                   {"record_live", true},
                                                   {"fill", 2000},
                                                   {"channels", {in_limits, too_warm}}})})));
  ASSERT_GT(site.port(), 0);
  std::string db = home + "/s.sqlite";
  plant_daily_readouts(db, "00A1E1");
  auto collect = [&] {
    return ctl({"--tcp", site.tcp(), "collect", "--mqtt", broker.url(), "--wait", "10", "--json",
                "-q", "--store=" + db},
               "none");
  };
  auto events = [&](const char* kind) {
    std::vector<json> out;
    for (const json& e : live_payloads(sub, "qlx/00A1E1/event"))
      if (e.value("event", "") == kind) out.push_back(e);
    return out;
  };
  // The broker has routed everything a finished run sent once a probe sent after it is back.
  auto settled = [&](const std::string& mark) {
    sub.publish("qlx/probe", mark, false);
    return eventually([&] { return sub.last("qlx/probe") == mark; });
  };

  RunResult r = collect();
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  json doc = r.json();
  ASSERT_TRUE(doc.is_object() && doc["loggers"].size() == 1u) << r.out;
  const json& row = doc["loggers"][0];
  ASSERT_EQ(row["result"], "complete") << r.out;
  ASSERT_TRUE(row.contains("memory_wrap")) << r.out << r.err;
  ASSERT_TRUE(settled("first"));
  std::vector<json> found = events("excursion"), wraps = events("memory_wrap");
  ASSERT_EQ(found.size(), 1u) << r.out;
  ASSERT_EQ(wraps.size(), 1u) << r.out;

  const json& x = found[0];
  EXPECT_EQ(x["serial"], "00A1E1");
  EXPECT_EQ(x["channel"], 2) << x;
  EXPECT_FALSE(x["channel_name"].get<std::string>().empty()) << x;
  EXPECT_EQ(x["kind"], "high") << x;
  EXPECT_EQ(x["unit"], "°C") << x;
  EXPECT_DOUBLE_EQ(x["limit"].get<double>(), 8.0) << x;
  EXPECT_DOUBLE_EQ(x["extreme"].get<double>(), 12.0) << x;
  // Beyond the limit from the first reading on and still so at the last one read.
  auto stored = qlx::store::store_open(db);
  int64_t first = qlx::store::as_int(
      stored->query("SELECT min(t) FROM readings WHERE channel = 2", {}).at(0).at(0));
  EXPECT_EQ(x["start"], qlx::store::iso_utc(first)) << x;
  EXPECT_TRUE(x["end"].is_null()) << x;
  EXPECT_EQ(x["time"], x["start"]) << x;
  EXPECT_TRUE(x["last_seen"].is_string()) << x;
  // The event says what the row said.
  ASSERT_EQ(row["store"]["new_excursions"].size(), 1u) << r.out;
  EXPECT_EQ(row["store"]["new_excursions"][0]["start"], x["start"]);

  const json& mw = wraps[0];
  EXPECT_EQ(mw["serial"], "00A1E1");
  EXPECT_EQ(mw["time"], row["memory_wrap"]["at"]) << mw;
  EXPECT_GT(mw["readings_at_risk"].get<int64_t>(), 0) << mw;
  EXPECT_NE(mw["message"].get<std::string>().find("00A1E1"), std::string::npos) << mw;

  // The same file into a store of its own: qlx_store lists the same finding.
  RunResult ingest = run_program({QLX_STORE, "ingest", row["file"].get<std::string>(), "--db",
                                  home + "/other.sqlite", "--json"},
                                 {"QLX_HOME=" + home, "QLX_DB="}, home);
  ASSERT_EQ(ingest.status, 0) << ingest.err;
  EXPECT_EQ(ingest.json()["files"][0]["new_excursions"], row["store"]["new_excursions"])
      << ingest.out;

  // Later readings, still too warm: the same excursion, no second event. Collected until a
  // run brings new readings (the logger's clock runs at the test's speed); none may raise it.
  json later;
  ASSERT_TRUE(eventually(
      [&] {
        RunResult again = collect();
        EXPECT_EQ(again.status, 0) << again.err << again.out;
        json d = again.json();
        if (!d.is_object() || d["loggers"].size() != 1u) return false;
        later = d["loggers"][0];
        if (!later["store"].is_object()) return false;  // no new data yet
        EXPECT_EQ(later["store"]["new_excursions"], json::array()) << again.out;
        return later["store"]["readings"].get<int64_t>() > 0;
      },
      120000))
      << later;
  ASSERT_TRUE(settled("second"));
  EXPECT_EQ(events("excursion").size(), 1u);
}
