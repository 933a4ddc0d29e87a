// qlx_ctl watch against a real broker: the retained state, availability and events of a
// simulated world, the will of a killed watcher, every start order of broker, watcher and
// Home Assistant, --forget, and a broker that refuses the login.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "store/live_readings.h"
#include "store/store.h"
#include "tests/integration/ctl/ctl_fixture.h"
#include "tests/integration/ctl/mqtt_broker.h"
#include "workflows/name_cache.h"

using namespace qlx;
using namespace qlx::test;
using nlohmann::json;

namespace {

constexpr uint32_t LIVE = 0x00A101, ALARM = 0x00A102, SILENT = 0x00A103, BOOT = 0x00A104;
const char* const ODD_NAME = "Lab +#/ 1";

json channels() {
  return json::array({{{"type", 2}, {"unit", "oC"}, {"base", 21.0}, {"swing", 3.0}},
                      {{"type", 3}, {"unit", "%rH"}, {"base", 55.0}, {"swing", 10.0}}});
}

// Live values and a weak battery; one in alarm; one that falls silent (late enough to be
// heard by a watcher that is still starting); one in its boot loader.
json watch_world() {
  return world(
      {logger(LIVE, 1,
              {{"live_values", true},
               {"text_every", 3},
               {"battery_mv", 2900},
               {"name", "Live"},
               {"channels", channels()}}),
       logger(ALARM, 1, {{"alarm", true}, {"live_values", true}, {"channels", channels()}}),
       logger(SILENT, 2, {{"beacon_limit", 12}}), logger(BOOT, 2, {{"boot_mode", true}})});
}

std::string sno(uint32_t s) {
  char b[8];
  std::snprintf(b, sizeof b, "%06X", s);
  return b;
}

// A watcher running in the background, ended by a signal.
class Watch {
 public:
  Watch(const std::string& home, const std::string& world_file, std::vector<std::string> args,
        std::vector<std::string> env = {})
      : home_(home) {
    std::vector<std::string> argv = {QLX_CTL, "--home", home, "watch"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("QLX_DONGLES=sim:" + world_file);
    std::vector<std::string> e;
    for (char** p = environ; *p; ++p) e.emplace_back(*p);
    e.insert(e.end(), env.begin(), env.end());
    std::vector<char*> a, ep;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : e) ep.push_back(s.data());
    ep.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (home + "/watch.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (home + "/watch.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), ep.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Watch() { end(SIGKILL); }
  // Sends the signal and waits; the exit status (128 + signal when killed by it).
  int end(int sig = SIGTERM) {
    if (pid_ <= 0) return status_;
    kill(pid_, sig);
    return wait();
  }
  int wait() {
    if (pid_ <= 0) return status_;
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
  }
  bool exited() {
    if (pid_ <= 0) return true;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
  }
  std::string out() const { return read_text(home_ + "/watch.out"); }
  std::string err() const { return read_text(home_ + "/watch.err"); }

 private:
  std::string home_;
  pid_t pid_ = -1;
  int status_ = -1;
};

json parsed(const std::optional<std::string>& s) {
  return s ? json::parse(*s, nullptr, false) : json();
}

class WatchTest : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    world_file = write_world("world.json", watch_world());
    // The name cache as the shell leaves it: this name must never reach a topic.
    mkdir((home + "/cache").c_str(), 0700);
    ASSERT_EQ(cache_write_name(home, LIVE, ODD_NAME), 0);
  }
  std::string world_file;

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

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = ::testing::GTEST_FLAG(list_tests);
  if (!listing && qlx::test::mosquitto_program().empty()) {
    std::fprintf(stderr, "mosquitto is not installed: skipped\n");
    return 77;
  }
  return RUN_ALL_TESTS();
}
