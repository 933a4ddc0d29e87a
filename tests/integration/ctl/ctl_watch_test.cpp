// qlx_ctl watch against a real broker: the retained state, availability and events of a
// simulated world, the will of a killed watcher, every start order of broker, watcher and
// Home Assistant, --forget, and a broker that refuses the login.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/integration/ctl/mqtt_broker.h"
#include "tests/integration/ctl/watch_world.h"

using namespace qlx;
using namespace qlx::test;
using nlohmann::json;

namespace {

json parsed(const std::optional<std::string>& s) {
  return s ? json::parse(*s, nullptr, false) : json();
}

class WatchTest : public WatchWorldTest {
 protected:
  // Every logger's state and the discovery of its alarm are retained, the bridge is online.
  void expect_all_retained(int port) {
    std::map<std::string, std::string> r;
    bool ok = eventually([&] {
      r = retained_now(port);
      if (r["qlx/bridge/state"] != "online") return false;
      for (uint32_t s : {LIVE, ALARM, SILENT, BOOT})
        if (!r.count("qlx/" + sno(s) + "/state") ||
            !r.count("homeassistant/binary_sensor/qlx_" + sno(s) + "/alarm/config"))
          return false;
      return r.count("homeassistant/sensor/qlx_" + sno(LIVE) + "/ch1/config") > 0;
    });
    ASSERT_TRUE(ok) << "retained: " << r.size() << " topics";
    EXPECT_EQ(json::parse(r["qlx/" + sno(LIVE) + "/state"])["serial"], sno(LIVE));
  }
};

}  // namespace

TEST_F(WatchTest, StateAvailabilityAndEventsOfAWorld) {
  Broker broker(home);
  ASSERT_TRUE(broker.start());
  Subscriber sub(broker.port());
  Watch w(home, world_file, {"--mqtt", broker.url()});
  const std::string live = "qlx/" + sno(LIVE);
  ASSERT_TRUE(eventually([&] {
    json s = parsed(sub.last(live + "/state"));
    return s.is_object() && s["values"].contains("ch2") && s["battery_V"].is_number();
  })) << w.err();
  json s = parsed(sub.last(live + "/state"));
  EXPECT_EQ(s["name"], ODD_NAME);
  EXPECT_EQ(s["net"], "01");
  EXPECT_EQ(s["interface"], "(PC local)");
  EXPECT_EQ(s["values"]["ch1"]["unit"], "°C");
  EXPECT_EQ(s["values"]["ch2"]["unit"], "%");
  EXPECT_NEAR(s["battery_V"].get<double>(), 2.9, 1e-9);
  EXPECT_TRUE(s["time"].is_string() && s["last_seen"].is_string());
  EXPECT_EQ(sub.last(live + "/availability"), "online");
  EXPECT_EQ(sub.last("qlx/bridge/state"), "online");

  // Events: each logger new once, the alarm, the boot loader, the weak battery.
  auto events_of = [&](uint32_t serial) {
    std::multiset<std::string> k;
    for (const Heard& h : sub.heard())
      if (h.topic == "qlx/" + sno(serial) + "/event") k.insert(json::parse(h.payload)["event"]);
    return k;
  };
  ASSERT_TRUE(eventually([&] { return events_of(LIVE).count("low_battery") == 1; }));
  EXPECT_EQ(events_of(LIVE).count("new"), 1u);
  EXPECT_EQ(events_of(ALARM), (std::multiset<std::string>{"alarm", "new"}));
  EXPECT_EQ(events_of(BOOT), (std::multiset<std::string>{"boot_loader", "new"}));
  EXPECT_TRUE(parsed(sub.last("qlx/" + sno(BOOT) + "/state"))["boot_mode"].get<bool>());
  EXPECT_TRUE(parsed(sub.last("qlx/" + sno(ALARM) + "/state"))["alarm"].get<bool>());

  // The logger that fell silent goes offline after three of its periods; the others stay.
  ASSERT_TRUE(eventually(
      [&] { return sub.last("qlx/" + sno(SILENT) + "/availability") == "offline"; }, 60000))
      << w.err();
  EXPECT_EQ(sub.last(live + "/availability"), "online");
  for (const Heard& h : sub.heard()) EXPECT_EQ(h.topic.find("Lab"), std::string::npos) << h.topic;

  // Discovery as retained for a reader that comes later.
  auto r = retained_now(broker.port(), "homeassistant/#");
  json ch1 = json::parse(r["homeassistant/sensor/qlx_00A101/ch1/config"]);
  EXPECT_EQ(ch1["unique_id"], "qlx_00A101_ch1");
  EXPECT_EQ(ch1["state_topic"], "qlx/00A101/state");
  EXPECT_EQ(ch1["unit_of_measurement"], "°C");
  EXPECT_EQ(ch1["device_class"], "temperature");
  EXPECT_EQ(ch1["state_class"], "measurement");
  EXPECT_EQ(ch1["device"]["name"], ODD_NAME);
  EXPECT_TRUE(r.count("homeassistant/sensor/qlx_00A101/battery/config"));
  EXPECT_FALSE(r.count("homeassistant/sensor/qlx_00A104/ch1/config"));  // it sent no values

  EXPECT_EQ(w.end(SIGTERM), 0) << w.err();
  EXPECT_TRUE(eventually([&] { return sub.last("qlx/bridge/state") == "offline"; }));
  EXPECT_NE(w.out().find("00A101 event low_battery"), std::string::npos) << w.out();
}

TEST_F(WatchTest, AKilledWatcherLeavesItsWill) {
  Broker broker(home);
  ASSERT_TRUE(broker.start());
  Subscriber sub(broker.port(), "site/qlx/bridge/state");
  Watch w(home, world_file, {"--mqtt", broker.url(), "--no-discovery", "--topic-root", "site/qlx"});
  ASSERT_TRUE(eventually([&] { return sub.last("site/qlx/bridge/state") == "online"; })) << w.err();
  // Four loggers and the bridge.
  ASSERT_TRUE(
      eventually([&] { return retained_now(broker.port(), "site/qlx/+/state").size() == 5; }));
  w.end(SIGKILL);
  EXPECT_TRUE(eventually([&] { return sub.last("site/qlx/bridge/state") == "offline"; }));
  auto r = retained_now(broker.port());
  EXPECT_EQ(r["site/qlx/bridge/state"], "offline");
  for (auto& [topic, payload] : r) EXPECT_EQ(topic.rfind("site/qlx/", 0), 0u) << topic;
  EXPECT_EQ(ctl({"watch", "--topic-root", "a/+/b"}, "none").status, 2);
}

// Broker, watcher and Home Assistant start and restart in every order; afterwards the broker
// retains everything, and a Home Assistant that comes online gets the discovery again.
TEST_F(WatchTest, EveryStartOrderEndsWithTheRetainedStateAndDiscovery) {
  const std::vector<std::vector<std::string>> orders = {
      {"broker", "watcher", "ha"},
      {"watcher", "broker", "ha"},
      {"broker", "ha", "watcher"},
      {"broker", "watcher", "broker restart", "ha"},
      {"broker", "watcher", "ha", "watcher restart", "ha"},
  };
  for (const auto& order : orders) {
    std::string name;
    for (const std::string& s : order) name += s + ", ";
    SCOPED_TRACE(name);
    std::string dir = home + "/order" + std::to_string(&order - &orders[0]);
    mkdir(dir.c_str(), 0700);
    Broker broker(dir);
    std::unique_ptr<Watch> w;
    const std::string probe = "homeassistant/binary_sensor/qlx_00A101/alarm/config";
    for (const std::string& step : order) {
      if (step == "broker") {
        ASSERT_TRUE(broker.start());
      } else if (step == "broker restart") {
        expect_all_retained(broker.port());
        broker.stop();
        ASSERT_TRUE(broker.start());  // nothing retained: it keeps no store
      } else if (step == "watcher") {
        w = std::make_unique<Watch>(home, world_file,
                                    std::vector<std::string>{"--mqtt", broker.url()});
      } else if (step == "watcher restart") {
        EXPECT_EQ(w->end(SIGTERM), 0);
        w = std::make_unique<Watch>(home, world_file,
                                    std::vector<std::string>{"--mqtt", broker.url()});
      } else if (step == "ha") {
        Subscriber ha(broker.port(), probe);
        if (w) {
          expect_all_retained(broker.port());
          // Home Assistant lost its entities (a restart without its store): the retained
          // document is gone until the watcher sends it again on "online".
          ha.publish(probe, "", true);
          ASSERT_TRUE(eventually([&] { return !retained_now(broker.port(), probe).count(probe); }));
        }
        ha.publish("homeassistant/status", "online", false);
        if (w) {
          EXPECT_TRUE(
              eventually([&] { return retained_now(broker.port(), probe).count(probe) > 0; }));
        }
      }
    }
    expect_all_retained(broker.port());
    EXPECT_EQ(w->end(SIGTERM), 0) << w->err();
  }
}

TEST_F(WatchTest, ForgetRemovesALoggersRetainedStateAndDiscovery) {
  Broker broker(home);
  ASSERT_TRUE(broker.start());
  Subscriber sub(broker.port(), "qlx/+/availability");
  Watch w(home, world_file, {"--mqtt", broker.url()});
  expect_all_retained(broker.port());
  // The retired logger (silent now) is forgotten while the watcher runs.
  ASSERT_TRUE(eventually(
      [&] { return sub.last("qlx/" + sno(SILENT) + "/availability") == "offline"; }, 60000));
  RunResult f = ctl({"watch", "--mqtt", broker.url(), "--forget", sno(SILENT)}, "none");
  EXPECT_EQ(f.status, 0) << f.err;
  // A restarted Home Assistant gets the discovery of all the others again, not of that one.
  const std::string probe = "homeassistant/binary_sensor/qlx_00A101/alarm/config";
  Subscriber ha(broker.port(), probe);
  ha.publish(probe, "", true);
  ASSERT_TRUE(eventually([&] { return !retained_now(broker.port(), probe).count(probe); }));
  ha.publish("homeassistant/status", "online", false);
  ASSERT_TRUE(eventually([&] { return retained_now(broker.port(), probe).count(probe) > 0; }));
  auto r = retained_now(broker.port());
  for (auto& [topic, payload] : r) EXPECT_EQ(topic.find(sno(SILENT)), std::string::npos) << topic;
  EXPECT_TRUE(r.count("qlx/" + sno(ALARM) + "/state"));
  EXPECT_TRUE(r.count("homeassistant/binary_sensor/qlx_00A102/alarm/config"));
  EXPECT_EQ(w.end(SIGTERM), 0);
  // A forget without a broker to forget on is a usage error.
  EXPECT_EQ(ctl({"watch", "--forget", "00A101"}, "none").status, 2);
}

TEST_F(WatchTest, TheBrokersLogin) {
  Broker broker(home, {{"qlx", "right-secret"}});
  ASSERT_TRUE(broker.start());
  std::string pw_file = home + "/mqtt.pw";
  std::ofstream(pw_file) << "right-secret\n";
  const std::string url = "mqtt://qlx@127.0.0.1:" + std::to_string(broker.port());
  const std::string wrong = "mqtt://qlx:wrong-secret@127.0.0.1:" + std::to_string(broker.port());
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool accepted;
  } cases[] = {
      {{"--mqtt", wrong}, {}, false},
      {{"--mqtt", url}, {"QLX_MQTT_PASSWORD=wrong-secret"}, false},
      {{"--mqtt", url}, {"QLX_MQTT_PASSWORD=right-secret"}, true},
      {{"--mqtt", wrong, "--password-file", pw_file}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.env.empty() ? "" : " " + c.env[0]));
    Watch w(home, world_file, c.args, c.env);
    if (c.accepted) {
      EXPECT_TRUE(eventually([&] { return w.err().find("MQTT: connected") != std::string::npos; }))
          << w.err();
      EXPECT_EQ(w.end(SIGTERM), 0);
    } else {
      ASSERT_TRUE(eventually([&] { return w.exited(); }));
      EXPECT_EQ(w.wait(), 1);
      EXPECT_NE(w.err().find("refused the login"), std::string::npos) << w.err();
    }
    EXPECT_EQ(w.err().find("secret"), std::string::npos) << w.err();
  }
}

// mqtts: a broker whose certificate a CA of the test signed, trusted through --cafile.
TEST_F(WatchTest, TlsWithTheBrokersAuthority) {
  if (access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "no openssl to make certificates";
  std::string d = home + "/tls";
  mkdir(d.c_str(), 0700);
  std::ofstream(d + "/san.ext") << "subjectAltName=IP:127.0.0.1\n";
  std::string q = " -subj /CN=", o = " >/dev/null 2>&1";
  std::string cmds[] = {
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2" + q + "qlx-test-ca -keyout " + d +
          "/ca.key -out " + d + "/ca.pem" + o,
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2" + q + "other-ca -keyout " + d +
          "/other.key -out " + d + "/other.pem" + o,
      "openssl req -newkey rsa:2048 -nodes" + q + "127.0.0.1 -keyout " + d + "/server.key -out " +
          d + "/server.csr" + o,
      "openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
          "/ca.key -CAcreateserial -days 2 -extfile " + d + "/san.ext -out " + d + "/server.pem" +
          o,
  };
  for (const std::string& c : cmds) ASSERT_EQ(std::system(c.c_str()), 0) << c;
  Broker broker(
      home, {},
      "cafile " + d + "/ca.pem\ncertfile " + d + "/server.pem\nkeyfile " + d + "/server.key\n");
  ASSERT_TRUE(broker.start());
  const std::string url = "mqtts://127.0.0.1:" + std::to_string(broker.port());
  const std::string connected = "MQTT: connected to 127.0.0.1:" + std::to_string(broker.port());
  {
    Watch w(home, world_file, {"--mqtt", url, "--cafile", d + "/ca.pem"});
    EXPECT_TRUE(eventually([&] { return w.err().find(connected) != std::string::npos; }))
        << w.err();
    EXPECT_EQ(w.end(SIGTERM), 0);
  }
  {
    // Another authority: the broker is not trusted, and the watch keeps trying.
    Watch w(home, world_file, {"--mqtt", url, "--cafile", d + "/other.pem"});
    EXPECT_TRUE(eventually([&] { return w.err().find("not reached") != std::string::npos; }))
        << w.err();
    EXPECT_EQ(w.err().find(connected), std::string::npos);
    EXPECT_EQ(w.end(SIGTERM), 0);
  }
  EXPECT_EQ(ctl({"watch", "--mqtt", broker.url(), "--cafile", d + "/ca.pem"}, "none").status, 2);
}

// Two sites over TCP at once, each watched by its own child: one stream of JSON lines.
TEST_F(WatchTest, SeveralInterfacesAtOnce) {
  Daemon a(write_world("a.json", world({logger(0x00C001, 1, {{"live_values", true}})})));
  Daemon b(write_world("b.json", world({logger(0x00C002, 3)})));
  ASSERT_GT(a.port(), 0);
  ASSERT_GT(b.port(), 0);
  std::string ia = std::to_string(a.port()) + ":127.0.0.1",
              ib = std::to_string(b.port()) + ":127.0.0.1";
  Watch w(home, world_file, {"--interfaces", ia + "," + ib, "--json", "-q"});
  auto heard_on = [&] {
    std::map<std::string, std::string> by_serial;
    std::istringstream lines(w.out());
    for (std::string l; std::getline(lines, l);) {
      json j = json::parse(l, nullptr, false);
      if (j.is_object() && j["type"] == "beacon") by_serial[j["serial"]] = j["interface"];
    }
    return by_serial;
  };
  ASSERT_TRUE(eventually([&] { return heard_on().size() == 2; })) << w.out() << w.err();
  EXPECT_EQ(heard_on()["00C001"], ia);
  EXPECT_EQ(heard_on()["00C002"], ib);
  EXPECT_EQ(w.end(SIGTERM), 0) << w.err();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = ::testing::GTEST_FLAG(list_tests);
  if (!listing && qlx::test::mosquitto_program().empty()) {
    std::fprintf(stderr, "mosquitto is not installed: skipped\n");
    return 77;
  }
  return RUN_ALL_TESTS();
}
