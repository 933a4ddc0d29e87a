// A collection on MQTT without a broker: the steps a child writes and reads back, the
// progress, newest reading and event messages made of them (from hand-made steps as the
// children and the store write them), and the device list turned into beacons for a driver
// that reports none.
#include "tools/qlx_ctl/collect_payload.h"

#include <gtest/gtest.h>

#include "tools/qlx_ctl/collect_progress.h"
#include "tools/qlx_ctl/list_poller.h"

using namespace qlx::ctl;
using nlohmann::json;

namespace {

json step(const std::string& stage, json extra = json::object()) {
  json s = {{"stage", stage},          {"interface", "5000:127.0.0.1"},
            {"device", "01:00A101"},   {"serial", "00A101"},
            {"name", "Cold +#/ room"}, {"time", "2026-12-19T08:00:00.000Z"}};
  for (auto& [k, v] : extra.items()) s[k] = v;
  return s;
}

json finished(json row_extra, json newest = nullptr) {
  json row = {{"device", "01:00A101"}, {"result", "complete"}, {"bytes", 5000},
              {"attempts", 1},         {"status", 0},          {"file", "/d/00A101.qlb"},
              {"store", nullptr}};
  for (auto& [k, v] : row_extra.items()) row[k] = v;
  return step("finished", {{"row", row}, {"newest", newest}});
}

std::map<std::string, std::vector<json>> by_topic(const std::vector<Message>& ms,
                                                  std::map<std::string, bool>* retained = nullptr) {
  std::map<std::string, std::vector<json>> out;
  for (const Message& m : ms) {
    out[m.topic].push_back(json::parse(m.payload));
    if (retained) (*retained)[m.topic] = m.retain;
  }
  return out;
}

const TopicScheme scheme;

}  // namespace

TEST(CollectPayload, ProgressOfEachStage) {
  struct Case {
    json step;
    std::string stage;
    json percent;
  };
  json failed = finished({{"result", "partial"}, {"status", 1}});
  std::vector<Case> cases = {
      {step("started"), "started", nullptr},
      {step("reading", {{"bytes", 2500}, {"expected_bytes", 10000}}), "reading", 25.0},
      // An unknown size gives no percent; more than expected is never beyond 100.
      {step("reading", {{"bytes", 2500}, {"expected_bytes", 0}}), "reading", nullptr},
      {step("reading", {{"bytes", 12000}, {"expected_bytes", 10000}}), "reading", 100.0},
      {finished({}), "done", nullptr},
      {failed, "failed", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step.dump());
    std::map<std::string, bool> retained;
    auto t = by_topic(collect_messages(scheme, c.step), &retained);
    ASSERT_EQ(t["qlx/00A101/collect"].size(), 1u);
    EXPECT_FALSE(retained["qlx/00A101/collect"]);
    const json& p = t["qlx/00A101/collect"][0];
    EXPECT_EQ(p["stage"], c.stage);
    EXPECT_EQ(p["serial"], "00A101");
    EXPECT_EQ(p["name"], "Cold +#/ room");
    EXPECT_EQ(p["time"], "2026-12-19T08:00:00.000Z");
    if (c.stage == "reading") {
      EXPECT_EQ(p["percent"], c.percent);
    }
    if (c.stage == "done" || c.stage == "failed") {
      EXPECT_EQ(p["result"], c.step["row"]["result"]);
      EXPECT_EQ(p["bytes"], 5000);
    }
  }
  // Only six hex digits become a topic level: a damaged line publishes nothing.
  for (const char* bad : {"", "A101", "00A1+1", "00A101/x", "0xA101"}) {
    json s = step("started");
    s["serial"] = bad;
    EXPECT_TRUE(collect_messages(scheme, s).empty()) << bad;
  }
  EXPECT_TRUE(collect_messages(scheme, json::object()).empty());
}

TEST(CollectPayload, OnlyTheNewestReadingWithItsOwnTimeAndTheContact) {
  json newest = {
      {"time", "2026-12-18T23:50:00Z"},
      {"values",
       {{"ch1",
         {{"name", "Temp"}, {"value", 4.5}, {"unit", "°C"}, {"time", "2026-12-18T23:50:00Z"}}}}}};
  std::map<std::string, bool> retained;
  auto t = by_topic(collect_messages(scheme, finished({}, newest)), &retained);
  ASSERT_EQ(t["qlx/00A101/reading"].size(), 1u);
  EXPECT_TRUE(retained["qlx/00A101/reading"]);
  const json& r = t["qlx/00A101/reading"][0];
  EXPECT_EQ(r["time"], "2026-12-18T23:50:00Z");
  EXPECT_EQ(r["last_seen"], "2026-12-19T08:00:00.000Z");
  EXPECT_EQ(r["source"], "readout");
  EXPECT_EQ(r["values"]["ch1"]["value"], 4.5);
  // The watcher's retained state is never touched.
  EXPECT_EQ(t.count("qlx/00A101/state"), 0u);
  // No reading (nothing new, a failed read-out) publishes none, and a started one neither.
  EXPECT_EQ(by_topic(collect_messages(scheme, finished({}))).count("qlx/00A101/reading"), 0u);
  EXPECT_EQ(by_topic(collect_messages(scheme, finished({}, {{"values", json::object()}})))
                .count("qlx/00A101/reading"),
            0u);
}

TEST(CollectPayload, ExcursionsAndAMemoryAboutToWrapAsEvents) {
  json store = {{"result", "stored"},
                {"new_excursions",
                 {{{"channel", 1},
                   {"name", "Temp"},
                   {"unit", "°C"},
                   {"kind", "high"},
                   {"limit", 8.0},
                   {"start", "2026-12-18T22:00:00Z"},
                   {"end", nullptr},
                   {"extreme", 9.5}},
                  {{"channel", 2},
                   {"name", "Hum"},
                   {"unit", "%"},
                   {"kind", "low"},
                   {"limit", 20.0},
                   {"start", "2026-12-18T20:00:00Z"},
                   {"end", "2026-12-18T21:00:00Z"},
                   {"extreme", 15.0}}}}};
  json wrap = {{"at", "2026-12-24T10:00:00Z"},
               {"readings_at_risk", 4200},
               {"message", "collect before 24 Dec"}};
  std::map<std::string, bool> retained;
  auto t = by_topic(collect_messages(scheme, finished({{"store", store}, {"memory_wrap", wrap}})),
                    &retained);
  const auto& ev = t["qlx/00A101/event"];
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_FALSE(retained["qlx/00A101/event"]);
  EXPECT_EQ(ev[0]["event"], "excursion");
  EXPECT_EQ(ev[0]["channel"], 1);
  EXPECT_EQ(ev[0]["channel_name"], "Temp");
  EXPECT_EQ(ev[0]["name"], "Cold +#/ room");  // the logger's, as every event has it
  EXPECT_EQ(ev[0]["kind"], "high");
  EXPECT_EQ(ev[0]["limit"], 8.0);
  EXPECT_EQ(ev[0]["extreme"], 9.5);
  EXPECT_EQ(ev[0]["time"], "2026-12-18T22:00:00Z");
  EXPECT_TRUE(ev[0]["end"].is_null());  // still outside at the read-out
  EXPECT_EQ(ev[0]["last_seen"], "2026-12-19T08:00:00.000Z");
  EXPECT_EQ(ev[1]["kind"], "low");
  EXPECT_EQ(ev[1]["end"], "2026-12-18T21:00:00Z");
  EXPECT_EQ(ev[2]["event"], "memory_wrap");
  EXPECT_EQ(ev[2]["time"], "2026-12-24T10:00:00Z");
  EXPECT_EQ(ev[2]["readings_at_risk"], 4200);
  EXPECT_EQ(ev[2]["message"], "collect before 24 Dec");
  // Without either (an older store, a read-out without findings): no events; a damaged list
  // is left out rather than published half.
  EXPECT_EQ(by_topic(collect_messages(scheme, finished({}))).count("qlx/00A101/event"), 0u);
  json odd = {{"new_excursions", "none"}};
  EXPECT_EQ(by_topic(collect_messages(scheme, finished({{"store", odd}, {"memory_wrap", 3}})))
                .count("qlx/00A101/event"),
            0u);
}

TEST(CollectProgress, StepLinesAreKnownApartFromTheResultDocument) {
  auto s = progress_of_line(R"({"progress":{"stage":"started","serial":"00A101"}})"
                            "\n");
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["stage"], "started");
  // The result document is printed indented: none of its lines is a step.
  json doc = {{"loggers", json::array({{{"progress", 1}}})}, {"status", 0}};
  std::string text = doc.dump(2);
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    EXPECT_FALSE(progress_of_line(text.substr(from, at - from + 1)));
  EXPECT_FALSE(progress_of_line(R"({"progress":"broken)"));
  EXPECT_FALSE(progress_of_line(R"({"progress":3})"));
}

TEST(ListPoller, ChangesOfTheListBecomeBeacons) {
  ListPoller p;
  auto dev = [](uint32_t serial, int age, int signal, int status = 0x80) {
    HeardDevice d;
    d.net = 1;
    d.serial = serial;
    d.age = age;
    d.signal = signal;
    d.status = status;
    d.dongle = 1;
    return d;
  };
  const int64_t t0 = 1'800'000'000'000;
  // First seen: one beacon each, at the time the list says they were heard.
  auto b = p.changes({dev(0xA101, 3, 180), dev(0xA102, 0, 150)}, t0);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].serial, 0xA101u);
  EXPECT_EQ(b[0].time_ms, t0 - 3000);
  EXPECT_EQ(b[0].signal, 180);
  EXPECT_EQ(b[0].dongle, 1);
  EXPECT_EQ(b[1].time_ms, t0);
  struct Case {
    const char* what;
    HeardDevice d;
    int64_t now;
    bool beacon;
    int64_t time;
  };
  // Each against the state the case before left.
  std::vector<Case> cases = {
      {"nothing new: the whole seconds of the list move it less than 1.5 s", dev(0xA101, 4, 180),
       t0 + 1900, false, 0},
      {"heard again", dev(0xA101, 0, 180), t0 + 2000, true, t0 + 2000},
      {"the same contact, later", dev(0xA101, 2, 180), t0 + 4000, false, 0},
      {"signal moved: keeps the time of its contact", dev(0xA101, 2, 120), t0 + 4000, true,
       t0 + 2000},
      {"status moved (alarm)", dev(0xA101, 3, 120, 0x90), t0 + 5000, true, t0 + 2000},
  };
  for (const Case& c : cases) {
    auto got = p.changes({c.d}, c.now);
    EXPECT_EQ(got.size(), c.beacon ? 1u : 0u) << c.what;
    if (c.beacon && !got.empty()) {
      EXPECT_EQ(got[0].time_ms, c.time) << c.what;
      EXPECT_EQ(got[0].status, c.d.status) << c.what;
    }
  }
}
