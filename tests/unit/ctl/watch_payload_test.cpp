// The pieces of the live watch that need no broker: beacon reports and their texts, the
// logger table's events and silences, the MQTT URL, and the payloads and discovery documents
// checked field by field against what Home Assistant reads.
#include "tools/qlx_ctl/watch_payload.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "tools/qlx_ctl/logger_table.h"
#include "tools/qlx_ctl/mqtt_url.h"

using namespace qlx::ctl;
using nlohmann::json;

namespace {

Beacon beacon(uint32_t serial, int64_t t, int status = 0x80, const std::string& text = "") {
  Beacon b;
  b.serial = serial;
  b.net = 1;
  b.signal = 190;
  b.status = status;
  b.command = text.empty() ? 0xF6 : 0xF5;
  b.text = text;
  b.time_ms = t;
  return b;
}

std::vector<std::string> kinds(const BeaconChange& c) {
  std::vector<std::string> k;
  for (const WatchEvent& e : c.events) k.push_back(e.kind);
  return k;
}

using Kinds = std::vector<std::string>;

}  // namespace

TEST(WatchBeacon, ReportLineAndJsonLineCarryTheSameBeacon) {
  auto b = parse_beacon_line(" #:$00A101 N:$02 I:1 R:170 E:144 C:$F5 M:7 T:'Ch.1 21.35 oC'", 5000);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->serial, 0xA101u);
  EXPECT_EQ(b->net, 2);
  EXPECT_EQ(b->dongle, 1);
  EXPECT_EQ(b->signal, 170);
  EXPECT_EQ(b->status, 144);
  EXPECT_EQ(b->command, 0xF5);
  EXPECT_EQ(b->message_id, 7);
  EXPECT_EQ(b->text, "Ch.1 21.35 oC");
  auto back = beacon_from_json(json::parse(beacon_json(*b).dump()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->serial, b->serial);
  EXPECT_EQ(back->net, 2);
  EXPECT_EQ(back->text, b->text);
  EXPECT_EQ(back->time_ms, 5000);
  // Other lines, and a JSON line of another kind or with a broken serial, are no beacons.
  EXPECT_FALSE(parse_beacon_line(" N:$02 I:1", 0));
  EXPECT_FALSE(beacon_from_json(json{{"type", "event"}}));
  json bad = beacon_json(*b);
  bad["serial"] = "XYZ";
  EXPECT_FALSE(beacon_from_json(bad));
}

TEST(WatchBeacon, LiveValuesAndBatteryFromTexts) {
  struct Case {
    std::string text;
    size_t values;
    std::string unit0;
    double value0;
    double battery;  // 0: none
  } cases[] = {
      {"Ch.1 21.35 oC; Ch.2 55.10 %rH", 2, "°C", 21.35, 0},
      {"ALARM Ch.1 31.20 oC", 1, "°C", 31.2, 0},
      {"Ch.3 -4.5 hPa", 1, "hPa", -4.5, 0},
      {"Office: Bat 3.600V", 0, "", 0, 3.6},
      {"Message 4", 0, "", 0, 0},
      {"Ch.1 21.0 oC; Ch.1 22.0 oC", 1, "°C", 21.0, 0},  // a channel counts once
  };
  for (const Case& c : cases) {
    auto v = live_values_of(c.text);
    ASSERT_EQ(v.size(), c.values) << c.text;
    if (c.values) {
      EXPECT_EQ(v[0].unit, c.unit0) << c.text;
      EXPECT_DOUBLE_EQ(v[0].value, c.value0) << c.text;
    }
    auto bat = battery_volts_of(c.text);
    EXPECT_EQ(bat.has_value(), c.battery > 0) << c.text;
    if (bat) {
      EXPECT_DOUBLE_EQ(*bat, c.battery);
    }
  }
  EXPECT_EQ(live_values_of("Ch.2 55.10 %rH")[0].quantity, "ch2");
}

TEST(WatchTable, EventsOfBeacons) {
  LoggerTable t;
  EXPECT_EQ(kinds(t.apply(beacon(1, 1000), "(PC local)")), (Kinds{"new"}));
  EXPECT_EQ(kinds(t.apply(beacon(1, 2000), "(PC local)")), (Kinds{}));
  // The same beacon through a second dongle changes nothing but a better signal.
  Beacon again = beacon(1, 2050);
  again.signal = 220;
  again.dongle = 1;
  BeaconChange echo = t.apply(again, "(PC local)");
  EXPECT_TRUE(echo.echo && echo.better_signal && echo.events.empty());
  EXPECT_EQ(t.find(1)->signal, 220);
  EXPECT_EQ(t.find(1)->beacons, 2);
  EXPECT_EQ(kinds(t.apply(beacon(1, 3000, 0x98), "(PC local)")), (Kinds{"alarm"}));
  EXPECT_EQ(kinds(t.apply(beacon(1, 4000, 0x98), "(PC local)")), (Kinds{}));
  EXPECT_EQ(kinds(t.apply(beacon(1, 5000, 0x88), "(PC local)")), (Kinds{"alarm_cleared"}));
  // Heard first in its boot loader, and in alarm at first sight.
  EXPECT_EQ(kinds(t.apply(beacon(2, 1000, 0x02), "x")), (Kinds{"new", "boot_loader"}));
  EXPECT_EQ(kinds(t.apply(beacon(3, 1000, 0x90), "x")), (Kinds{"new", "alarm"}));
  // Low battery once when it falls below the limit, not at every text.
  t.apply(beacon(4, 1000, 0x80, "A: Bat 3.300V"), "x");
  EXPECT_EQ(kinds(t.apply(beacon(4, 2000, 0x80, "A: Bat 2.900V"), "x")), (Kinds{"low_battery"}));
  EXPECT_EQ(kinds(t.apply(beacon(4, 3000, 0x80, "A: Bat 2.800V"), "x")), (Kinds{}));
  // Full: the logger silent longest gives way.
  t.max_loggers = 4;
  uint32_t gone = 0;
  t.apply(beacon(5, 6000), "x", &gone);
  EXPECT_EQ(gone, 2u);
  EXPECT_FALSE(t.find(2));
  // A channel seen for the first time asks for discovery again.
  EXPECT_TRUE(t.apply(beacon(4, 4000, 0x80, "Ch.1 20.0 oC"), "x").entities_changed);
}

TEST(WatchTable, OfflineAfterThreeOfItsOwnPeriods) {
  LoggerTable t;
  // A fast logger (2 s) with one lost beacon, and a slow one (30 s).
  for (int64_t ms : {0, 2000, 4000, 8000, 10000}) t.apply(beacon(1, ms), "x");
  for (int64_t ms : {0, 30000}) t.apply(beacon(2, ms), "x");
  LoggerState& fast = *t.find(1);
  EXPECT_NEAR(double(fast.period_ms), 2000, 400);  // the skipped beat did not stretch it
  EXPECT_EQ(t.expire(10000 + 5000), std::vector<uint32_t>{});
  EXPECT_EQ(t.expire(10000 + 3 * fast.period_ms + 2500), std::vector<uint32_t>{1});
  EXPECT_FALSE(fast.online);
  EXPECT_EQ(t.expire(30000 + 60000), std::vector<uint32_t>{});
  EXPECT_EQ(t.expire(30000 + 93000), std::vector<uint32_t>{2});
  // Back with its next beacon.
  EXPECT_TRUE(t.apply(beacon(1, 30000), "x").came_online);
  EXPECT_EQ(LoggerTable::expire_after_s(*t.find(2)), 100);
}

TEST(WatchUrl, BrokerUrls) {
  struct Case {
    std::string url;
    bool ok = false;
    bool tls = false;
    std::string host = "";
    int port = 0;
    std::string user = "", password = "";
  } cases[] = {
      {"mqtt://broker", true, false, "broker", 1883, "", ""},
      {"mqtt://broker:1884/", true, false, "broker", 1884, "", ""},
      {"mqtts://u:p%40ss@broker", true, true, "broker", 8883, "u", "p@ss"},
      {"mqtt://u:a:b@[::1]:2000", true, false, "::1", 2000, "u", "a:b"},
      {"http://broker", false},
      {"mqtt://", false},
      {"mqtt://broker:0", false},
      {"mqtt://broker:99999", false},
      {"mqtt://broker/topic", false},
      {"mqtt://u:secret%zz@broker", false},
  };
  for (const Case& c : cases) {
    std::string error;
    auto t = parse_mqtt_url(c.url, error);
    ASSERT_EQ(t.has_value(), c.ok) << c.url << " " << error;
    if (!t) {
      EXPECT_EQ(error.find("secret"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(t->tls, c.tls);
    EXPECT_EQ(t->host, c.host);
    EXPECT_EQ(t->port, c.port);
    EXPECT_EQ(t->user, c.user);
    EXPECT_EQ(t->password, c.password);
    EXPECT_EQ(t->where().find(c.password.empty() ? "\x01" : c.password), std::string::npos);
  }
}

TEST(WatchUrl, PasswordFromFileUrlOrEnvironment) {
  std::string error;
  char path[] = "/tmp/qlx_pw_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << "from-file\nsecond line\n";
  setenv("QLX_MQTT_PASSWORD", "from-env", 1);
  auto t = *parse_mqtt_url("mqtt://u:from-url@h", error);
  ASSERT_TRUE(resolve_password(t, path, error));
  EXPECT_EQ(t.password, "from-file");
  t = *parse_mqtt_url("mqtt://u:from-url@h", error);
  ASSERT_TRUE(resolve_password(t, "", error));
  EXPECT_EQ(t.password, "from-url");
  t = *parse_mqtt_url("mqtt://u@h", error);
  ASSERT_TRUE(resolve_password(t, "", error));
  EXPECT_EQ(t.password, "from-env");
  EXPECT_FALSE(resolve_password(t, "/nonexistent/pw", error));
  unsetenv("QLX_MQTT_PASSWORD");
  unlink(path);
}

TEST(WatchPayload, StateCarriesTheBeaconTimeAndTheTopicsOnlyTheSerial) {
  LoggerTable t;
  t.apply(beacon(0xA101, 1766119236123, 0x98, "ALARM Ch.1 31.20 oC"), "(PC local)");
  LoggerState& s = *t.find(0xA101);
  s.name = "Lab +#/ 1";
  TopicScheme scheme;
  scheme.root = "site/qlx";
  auto msgs = state_messages(scheme, s);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].topic, "site/qlx/00A101/state");
  EXPECT_TRUE(msgs[0].retain);
  json j = json::parse(msgs[0].payload);
  EXPECT_EQ(j["serial"], "00A101");
  EXPECT_EQ(j["net"], "01");
  EXPECT_EQ(j["name"], "Lab +#/ 1");
  EXPECT_EQ(j["signal"], 190);
  EXPECT_EQ(j["alarm"], true);
  EXPECT_EQ(j["boot_mode"], false);
  EXPECT_EQ(j["interface"], "(PC local)");
  EXPECT_EQ(j["time"], "2025-12-19T04:40:36.123Z");
  EXPECT_EQ(j["last_seen"], "2025-12-19T04:40:36.123Z");
  EXPECT_EQ(j["values"]["ch1"]["value"], 31.2);
  EXPECT_EQ(j["values"]["ch1"]["unit"], "°C");
  EXPECT_EQ(j["values"]["ch1"]["time"], "2025-12-19T04:40:36.123Z");
  EXPECT_EQ(msgs[1].topic, "site/qlx/00A101/availability");
  EXPECT_EQ(msgs[1].payload, "online");
  std::vector<Message> all = discovery_messages(scheme, s);
  all.push_back(event_message(scheme, {0xA101, "alarm", 1}, s));
  for (const Message& m : all)
    EXPECT_EQ(m.topic.find_first_of("+# "), std::string::npos) << m.topic;
  EXPECT_FALSE(valid_topic_prefix("a/+/b"));
  EXPECT_FALSE(valid_topic_prefix("a//b"));
  EXPECT_FALSE(valid_topic_prefix("/a"));
  EXPECT_TRUE(valid_topic_prefix("site/qlx"));
}

TEST(WatchPayload, DiscoveryAsHomeAssistantReadsIt) {
  LoggerTable t;
  t.apply(beacon(0xA101, 1000, 0x80, "Ch.1 21.35 oC; Ch.2 55.10 %rH"), "(PC local)");
  t.apply(beacon(0xA101, 9000, 0x80, "Office: Bat 3.600V"), "(PC local)");
  LoggerState& s = *t.find(0xA101);
  s.name = "Office";
  s.device_type = 210;
  TopicScheme scheme;
  std::map<std::string, json> by_id;
  for (const Message& m : discovery_messages(scheme, s)) {
    EXPECT_TRUE(m.retain);
    json c = json::parse(m.payload);  // valid JSON
    std::string id = c["unique_id"];
    EXPECT_EQ(m.topic, "homeassistant/" +
                           std::string(id == "qlx_00A101_alarm" ? "binary_sensor" : "sensor") +
                           "/qlx_00A101/" + id.substr(11) + "/config");
    EXPECT_EQ(c["state_topic"], "qlx/00A101/state");
    EXPECT_EQ(c["availability_mode"], "all");
    EXPECT_EQ(c["availability"],
              json::parse(R"([{"topic":"qlx/bridge/state"},{"topic":"qlx/00A101/availability"}])"));
    EXPECT_EQ(c["expire_after"], LoggerTable::expire_after_s(s));
    EXPECT_EQ(c["device"]["identifiers"], json::array({"qlx_00A101"}));
    EXPECT_EQ(c["device"]["name"], "Office");
    EXPECT_TRUE(c["value_template"].is_string());
    EXPECT_TRUE(by_id.emplace(id, c).second) << "unique id twice: " << id;
  }
  std::set<std::string> ids;
  for (auto& [id, c] : by_id) ids.insert(id);
  EXPECT_EQ(ids, (std::set<std::string>{"qlx_00A101_ch1", "qlx_00A101_ch2", "qlx_00A101_signal",
                                        "qlx_00A101_battery", "qlx_00A101_last_seen",
                                        "qlx_00A101_alarm"}));
  struct Want {
    std::string id, unit, device_class;
    bool measurement;
  } wants[] = {
      {"qlx_00A101_ch1", "°C", "temperature", true},    {"qlx_00A101_ch2", "%", "humidity", true},
      {"qlx_00A101_battery", "V", "voltage", true},     {"qlx_00A101_signal", "", "", true},
      {"qlx_00A101_last_seen", "", "timestamp", false}, {"qlx_00A101_alarm", "", "problem", false},
  };
  for (const Want& w : wants) {
    const json& c = by_id[w.id];
    EXPECT_EQ(c.value("unit_of_measurement", ""), w.unit) << w.id;
    EXPECT_EQ(c.value("device_class", ""), w.device_class) << w.id;
    EXPECT_EQ(c.value("state_class", "") == "measurement", w.measurement) << w.id;
  }
  EXPECT_EQ(by_id["qlx_00A101_ch1"]["value_template"],
            "{{ value_json['values']['ch1']['value'] }}");
  // A renamed logger keeps its ids; another prefix moves only the topics.
  s.name = "Renamed";
  scheme.discovery_prefix = "ha";
  for (const Message& m : discovery_messages(scheme, s)) {
    json c = json::parse(m.payload);
    EXPECT_TRUE(by_id.count(c["unique_id"])) << c["unique_id"];
    EXPECT_EQ(m.topic.rfind("ha/", 0), 0u);
  }
  scheme.discovery = false;
  EXPECT_TRUE(discovery_messages(scheme, s).empty());
}
