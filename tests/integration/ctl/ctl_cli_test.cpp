// qlx_ctl as a user runs it: its command line, and the workflows against the built-in
// simulated world and against qlx_netd on free ports.
#include <signal.h>

#include <filesystem>
#include <set>

#include "store/store.h"
#include "tests/integration/ctl/ctl_fixture.h"
#include "tests/integration/ctl/planted_history.h"
#include "workflows/readout_record.h"

using namespace qlx;
using namespace qlx::test;

namespace {

std::set<std::string> nets_of(const nlohmann::json& list) {
  std::set<std::string> nets;
  for (const auto& d : list["devices"]) nets.insert(d["net"].get<std::string>());
  return nets;
}

const nlohmann::json* row_of(const nlohmann::json& doc, const std::string& device) {
  for (const auto& r : doc["loggers"])
    if (r["device"] == device) return &r;
  return nullptr;
}

// The readout file and its record agree, as a user checking it later would find.
void expect_recorded(const std::string& qlb) {
  nlohmann::json rec = nlohmann::json::parse(read_text(qlb + ".json"), nullptr, false);
  ASSERT_TRUE(rec.is_object()) << qlb;
  EXPECT_EQ(rec["sha256"], *file_sha256(qlb));
  EXPECT_EQ(rec["bytes"].get<long>(), long(read_text(qlb).size()));
  EXPECT_EQ(rec["result"], "complete");
}

}  // namespace

TEST_F(CtlTest, CommandLineStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // part of the message on stderr
  } cases[] = {
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"identify"}, 2, "DEVICE"},
      {{"identify", "01:XYZ"}, 2, "NN:SERIAL"},
      {{"clear", "01:00A101"}, 2, "--yes"},
      {{"list", "--net", "1FF"}, 2, "--net"},
      {{"--tcp", "nohost", "list"}, 2, "HOST:PORT"},
      {{"list", "--iface", "Nowhere"}, 2, "no interface 'Nowhere'"},
      {{"list", "--tcp", "127.0.0.1:1", "--iface", "x"}, 2, ""},
      {{"readout", "01:00A101", "--full", "--incremental"}, 2, ""},
  };
  for (const Case& c : cases) {
    RunResult r = ctl(c.args, "none");
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.args[0];
  }
  RunResult v = ctl({"--version"}, "none");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("qlx_ctl ", 0), 0u) << v.out;
  RunResult h = ctl({"--help"}, "none");
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("collect"), std::string::npos);
  // No dongles and nothing at the address: the interface was not reached.
  EXPECT_EQ(ctl({"list"}, "none").status, 3);
  EXPECT_EQ(ctl({"--tcp", "127.0.0.1:1", "list"}, "none").status, 3);
}

TEST_F(CtlTest, BuiltInWorldListsBothNetsWithOptionsAnywhere) {
  RunResult r = ctl({"list", "--wait", "12", "--json", "-q", "--iface", "(PC local)"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = r.json();
  EXPECT_EQ(j["interface"], "(PC local)");
  EXPECT_EQ(nets_of(j), (std::set<std::string>{"01", "02"}));
  EXPECT_EQ(r.err, "");  // -q: nothing went wrong, nothing said
  RunResult t = ctl({"-q", "list", "--net", "02", "--wait", "12"});
  ASSERT_EQ(t.status, 0);
  EXPECT_NE(t.out.find("02:00B201"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("01:00A101"), std::string::npos) << t.out;
}

class CtlNetd : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    std::string w = write_world(
        "world.json",
        world({logger(0xA101, 1, {{"fill", 9000}, {"read_pos", 4000}}),
               logger(0xB201, 2, {{"fill", 5000}}), logger(0xC301, 1, {{"silent", true}})}));
    daemon = std::make_unique<Daemon>(w);
    ASSERT_GT(daemon->port(), 0) << "qlx_netd did not start";
  }
  RunResult tcp(std::vector<std::string> args) {
    args.insert(args.begin(), {"--tcp", daemon->tcp()});
    return ctl(args, "none");
  }
  std::unique_ptr<Daemon> daemon;
};

TEST_F(CtlNetd, ListAndIdentifyOverTcp) {
  RunResult l = tcp({"list", "--json", "--wait", "10"});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(nets_of(l.json()), (std::set<std::string>{"01", "02"}));

  RunResult r = tcp({"identify", "01:00A101", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = r.json();
  EXPECT_EQ(j["device"], "01:00A101");
  EXPECT_EQ(j["memory"]["total"], 65536);
  // The recording ends on a whole record at or just past the fill the world asks for.
  long used = j["memory"]["used"].get<long>();
  EXPECT_GE(used, 9000);
  EXPECT_LT(used, 9100);
  EXPECT_EQ(j["memory"]["read"], 4000);
  EXPECT_EQ(j["memory"]["new"], used - 4000);
  EXPECT_TRUE(j["clock"].contains("deviation_s"));
  ASSERT_EQ(j["files"].size(), 2u);
  for (const auto& f : j["files"]) EXPECT_FALSE(read_text(f.get<std::string>()).empty()) << f;
  EXPECT_EQ(j["serial"], "00A101");
  // Times in UTC, ISO 8601.
  EXPECT_EQ(j["clock"]["device_time"].get<std::string>().size(), 20u) << j["clock"];
  EXPECT_EQ(j["clock"]["device_time"].get<std::string>().back(), 'Z') << j["clock"];

  // Measurements as numbers, with channel, name and unit.
  RunResult m = tcp({"measure", "01:00A101", "--json"});
  ASSERT_EQ(m.status, 0) << m.err;
  nlohmann::json values = m.json()["values"];
  ASSERT_FALSE(values.empty()) << m.out;
  EXPECT_EQ(values[0]["channel"], 1);
  EXPECT_EQ(values[0]["name"], "#1");
  EXPECT_TRUE(values[0]["value"].is_number()) << values[0];
  EXPECT_TRUE(values[0]["unit"].is_string()) << values[0];

  // The serial alone: the net comes from the device list. Text mode prints the report.
  RunResult t = tcp({"identify", "B201"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("Device #00B201"), std::string::npos) << t.out;
}

TEST_F(CtlNetd, UnreachedDeviceWithinTheWorkflowsTimeOut) {
  // Heard, but it never answers: the identify's own limit (12 s, scaled) ends it.
  // The failure is a message (stderr); asked for JSON, the result says what failed.
  RunResult r = tcp({"-q", "identify", "01:00C301", "--json"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_LT(r.seconds, 15.0);
  EXPECT_NE(r.err.find("Timeout/No Reply"), std::string::npos) << r.err;
  EXPECT_EQ(r.json(), (nlohmann::json{{"error", "identify of 01:00C301 failed"}, {"status", 3}}))
      << r.out;
  // Never heard at all, named by serial alone.
  RunResult n = tcp({"-q", "measure", "00D999"});
  EXPECT_EQ(n.status, 3);
  EXPECT_NE(n.err.find("not heard"), std::string::npos) << n.err;
}

TEST_F(CtlNetd, CollectReadsTheOthersAndReportsTheSilentOne) {
  RunResult r = tcp({"collect", "--json", "-q", "--wait", "10", "--retries", "1"});
  EXPECT_EQ(r.status, 3) << r.err;
  nlohmann::json j = r.json();
  ASSERT_TRUE(j.is_object()) << r.out;
  const nlohmann::json* a = row_of(j, "01:00A101");
  const nlohmann::json* b = row_of(j, "02:00B201");
  const nlohmann::json* c = row_of(j, "01:00C301");
  ASSERT_TRUE(a && b && c) << r.out;
  EXPECT_EQ((*a)["result"], "complete");
  // Incremental: only what is new since 4000; the other was never read, so all of it.
  EXPECT_NEAR((*a)["bytes"].get<double>(), 5000, 100);
  EXPECT_EQ((*b)["result"], "complete");
  EXPECT_NEAR((*b)["bytes"].get<double>(), 5000, 100);
  EXPECT_EQ((*c)["result"], "not reached");
  expect_recorded((*a)["file"]);
  expect_recorded((*b)["file"]);
  // A second round finds nothing new, which is no failure.
  RunResult again = tcp({"collect", "--json", "-q", "--wait", "10", "--net", "02"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ((*row_of(again.json(), "02:00B201"))["result"], "no new data") << again.out;
}

TEST_F(CtlTest, CollectFromEveryInterfaceOfTheServerList) {
  Daemon site1(write_world("w1.json", world({logger(0xA111, 1, {{"fill", 7000}})})));
  Daemon site2(write_world("w2.json", world({logger(0xA222, 2, {{"fill", 4000}})})));
  ASSERT_GT(site1.port(), 0);
  ASSERT_GT(site2.port(), 0);
  std::ofstream(home + "/serverlist.ini") << "# sites\n"
                                          << site1.port() << ":127.0.0.1:site_1\n"
                                          << site2.port() << ":127.0.0.1:site_2\n"
                                          << "1:127.0.0.1:site_down\n";
  RunResult r = ctl({"collect", "--interfaces", "all", "--wait", "10"}, "none");
  EXPECT_EQ(r.status, 3) << r.err;
  // The table: a header, one line per logger, one for the interface that is down.
  EXPECT_EQ(r.out.rfind("LOGGER ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("01:00A111  site_1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("02:00A222  site_2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("site_down"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("not reached"), std::string::npos) << r.out;
  RunResult j =
      ctl({"collect", "--interfaces", "site_1,site_2", "--json", "-q", "--wait", "10"}, "none");
  EXPECT_EQ(j.status, 0) << j.err;
  EXPECT_EQ((*row_of(j.json(), "01:00A111"))["result"], "no new data") << j.out << j.err;
}

// Collected once a day by the store's history: the small memory wraps before the next
// collection and is warned about, on stderr and in its row; the large one is not.
TEST_F(CtlTest, CollectWarnsOfAWrapBeforeTheNextCollection) {
  std::string w = write_world(
      "wrap.json", world({logger(0xA1F1, 1, {{"memory_size", 4096}, {"fill", 2000}}),
                          logger(0xA1F2, 1, {{"memory_size", 1 << 20}, {"fill", 2000}})}));
  std::string db = home + "/s.sqlite";
  for (const char* serial : {"00A1F1", "00A1F2"}) plant_daily_readouts(db, serial);
  RunResult r = ctl({"collect", "--wait", "5", "--json", "-q", "--store=" + db}, "sim:" + w);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  nlohmann::json doc = r.json();
  const nlohmann::json* small = row_of(doc, "01:00A1F1");
  const nlohmann::json* large = row_of(doc, "01:00A1F2");
  ASSERT_TRUE(small && large) << r.out;
  ASSERT_TRUE((*small).contains("memory_wrap")) << r.out << r.err;
  const nlohmann::json& mw = (*small)["memory_wrap"];
  // A day of readings every minute, of which 4096 bytes hold a few hundred.
  EXPECT_GT(mw["readings_at_risk"].get<int64_t>(), 500) << mw;
  EXPECT_LT(mw["readings_at_risk"].get<int64_t>(), 1440) << mw;
  EXPECT_TRUE(mw["at"].is_string()) << mw;
  EXPECT_NE(r.err.find("warning: the memory of logger 00A1F1 wraps"), std::string::npos) << r.err;
  EXPECT_FALSE((*large).contains("memory_wrap")) << r.out;
  EXPECT_EQ(r.err.find("00A1F2"), std::string::npos) << r.err;
  // Nothing beyond its limits: the store's result lists no excursion.
  EXPECT_EQ((*small)["store"]["new_excursions"], nlohmann::json::array()) << r.out;
}

TEST_F(CtlNetd, ParamsDryRunChangesNothingAndSetWritesTheChange) {
  std::string cur = home + "/current.txt", edited = home + "/edited.txt";
  RunResult g = tcp({"-q", "params", "get", "01:00A101", "-o", cur});
  ASSERT_EQ(g.status, 0) << g.err;
  std::string text = read_text(cur);
  ASSERT_EQ(text.rfind("+D V2.00\n", 0), 0u) << text.substr(0, 40);
  size_t at = text.find("\t user.loggername");
  ASSERT_NE(at, std::string::npos);
  size_t line = text.rfind('\n', at) + 1;
  std::string old_name = text.substr(line, at - line);
  text.replace(line, at - line, "Office North");
  std::ofstream(edited) << text;

  RunResult dry = tcp({"-q", "params", "set", "01:00A101", edited, "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "Name: '" + old_name + "' -> 'Office North'\n");
  EXPECT_EQ(tcp({"-q", "identify", "01:00A101", "--json"}).json()["name"], old_name);

  RunResult set = tcp({"-q", "params", "set", "01:00A101", edited, "--json"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.json()["written"], true);
  EXPECT_EQ(tcp({"-q", "identify", "01:00A101", "--json"}).json()["name"], "Office North");
  // The set the device now holds, written back, changes nothing and sends nothing.
  ASSERT_EQ(tcp({"-q", "params", "get", "01:00A101", "-o", cur}).status, 0);
  RunResult same = tcp({"-q", "params", "set", "01:00A101", cur});
  EXPECT_EQ(same.status, 0);
  EXPECT_NE(same.out.find("No Changes"), std::string::npos) << same.out;
  // A file that is no parameter text is refused before anything is sent.
  std::ofstream(home + "/junk.txt") << "hello\n";
  EXPECT_EQ(tcp({"-q", "params", "set", "01:00A101", home + "/junk.txt"}).status, 2);
}

// As the shell, the first start brings the example server list, so its names work at once; a
// list that cannot be read is a failure (1), not a wrong command line.
TEST_F(CtlTest, FirstStartBringsTheServerListAndAMissingOneIsAFailure) {
  RunResult r = ctl({"--iface", "local_netd", "list", "--wait", "1"}, "none");
  EXPECT_EQ(r.status, 3) << r.err;  // named from the list; nothing listens there
  EXPECT_FALSE(read_text(home + "/serverlist.ini").empty());
  std::remove((home + "/serverlist.ini").c_str());
  ASSERT_EQ(symlink("/nonexistent/serverlist.ini", (home + "/serverlist.ini").c_str()), 0);
  r = ctl({"--iface", "local_netd", "list", "--wait", "1"}, "none");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("no server list '" + home + "/serverlist.ini': No such file"),
            std::string::npos)
      << r.err;
  r = ctl({"collect", "--interfaces", "all"}, "none");
  EXPECT_EQ(r.status, 1) << r.err;
}

// A read-out killed on the way (SIGKILL: no clean-up at all) leaves its file and a "running"
// record. The next read-out mends the record from the file and, since the logger counted
// more as read than reached the disk, starts where the stored data end.
TEST_F(CtlTest, AKilledReadoutIsMendedAndContinued) {
  const uint32_t fill = 120000;
  std::string w1 =
      write_world("w1.json", world({logger(0xA101, 1, {{"fill", fill}, {"memory_size", 262144}})}));
  pid_t pid = start_program({QLX_CTL, "--home", home, "-q", "readout", "01:00A101", "--full"},
                            {"QLX_DONGLES=sim:" + w1}, home + "/.out", home + "/.err");
  ASSERT_GT(pid, 0);
  // Killed once some of the memory is on disk.
  const std::string raw = home + "/data/00A101/raw";
  std::string qlb;
  for (int i = 0; i < 60000 && qlb.empty(); ++i) {
    std::error_code ec;
    for (auto& f : std::filesystem::directory_iterator(raw, ec))
      if (f.path().extension() == ".qlb" && f.file_size(ec) > 0) qlb = f.path().string();
    if (qlb.empty()) usleep(1000);
  }
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_FALSE(qlb.empty()) << "the read-out wrote nothing";
  const long kept = long(std::filesystem::file_size(qlb));
  ASSERT_LT(kept, long(fill)) << "the read-out ended before it was killed";
  EXPECT_EQ(nlohmann::json::parse(read_text(qlb + ".json"))["result"], "running");

  // The logger moved its read position a chunk past what reached this PC's disk.
  std::string w2 = write_world(
      "w2.json",
      world({logger(0xA101, 1,
                    {{"fill", fill}, {"memory_size", 262144}, {"read_pos", kept + 128}})}));
  sleep(1);  // the next readout file is named after a later second
  RunResult r = ctl({"-q", "readout", "01:00A101", "--incremental"}, "sim:" + w2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  nlohmann::json killed = nlohmann::json::parse(read_text(qlb + ".json"));
  EXPECT_EQ(killed["result"], "partial");
  EXPECT_EQ(killed["recovered"], true);
  EXPECT_EQ(killed["end_address"], kept);
  EXPECT_EQ(killed["sha256"], *file_sha256(qlb));
  EXPECT_TRUE(std::filesystem::exists(qlb.substr(0, qlb.size() - 4) + ".csv"));
  std::string next = r.out.substr(0, r.out.find('\n'));
  nlohmann::json rec = nlohmann::json::parse(read_text(next + ".json"));
  EXPECT_EQ(rec["start_address"], kept);
  EXPECT_GE(rec["end_address"].get<long>(), long(fill));  // the last reading may go past it
  EXPECT_EQ(rec["bytes"].get<long>(), rec["end_address"].get<long>() - kept);
  EXPECT_EQ(rec["result"], "complete");
}

// The built-in GSM logger is heard by the second dongle only; named with its net, before any
// list names its dongle, it is reached all the same.
TEST_F(CtlTest, LoggerOnlyTheSecondDongleHearsIsReachedByItsFullAddress) {
  RunResult r = ctl({"-q", "identify", "02:00B201", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.json()["device"], "02:00B201");
}
