// qlx_store as a user runs it: statuses, options anywhere, JSON, and a series that says what
// qlx_conv export says of the same read-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/integration/ctl/ctl_fixture.h"
#include "tests/integration/store/readout_maker.h"

namespace qlx::test {
namespace {

class StoreCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/qlx_store_cli_XXXXXX";
    ASSERT_NE(::mkdtemp(t), nullptr);
    home = t;
  }
  void TearDown() override { std::filesystem::remove_all(home); }
  RunResult run(std::vector<std::string> args, const char* program = QLX_STORE) {
    args.insert(args.begin(), program);
    return run_program(args, {"QLX_HOME=" + home, "TZ=UTC", "QLX_DB="}, home);
  }
  std::string home;
};

// The rows of a tidy CSV with a time, by time and column name (values as numbers).
std::map<std::string, std::map<std::string, double>> readings_of(const std::string& csv) {
  std::map<std::string, std::map<std::string, double>> out;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> head;
  for (std::istringstream h(line); std::getline(h, line, ',');) head.push_back(line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string c; std::getline(l, c, ',');) cells.push_back(c);
    if (cells.empty() || cells[0].empty()) continue;
    for (size_t i = 1; i < cells.size() && i + 1 < head.size(); ++i)
      if (!cells[i].empty()) out[cells[0]][head[i]] = std::strtod(cells[i].c_str(), nullptr);
  }
  return out;
}

TEST_F(StoreCli, IngestQueriesAndStatuses) {
  std::string data = home + "/data/00A101/raw";
  std::string a =
      write_readout(data, "00A101_20261201_120000", made_recording({kBaseRtc, 40, 30, 3, 0}),
                    {{"interface", "(PC local)"}});
  // Five readings missing, then more.
  std::string b = write_readout(data, "00A101_20261202_120000",
                                made_recording({kBaseRtc + 45 * 30, 20, 30, 3, 0}), {});
  std::string db = home + "/s.sqlite";

  // Options stand anywhere; the summary goes to stderr, the JSON to stdout.
  RunResult r = run({"ingest", a, "--db", db, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = r.json();
  EXPECT_EQ(j["files"][0]["result"], "stored");
  EXPECT_EQ(j["files"][0]["readings"], 120);
  // No limits in force: the same (empty) list of findings as collect's store result.
  EXPECT_EQ(j["files"][0]["new_excursions"], nlohmann::json::array()) << r.out;
  r = run({"--db", db, "ingest", a});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("stored before"), std::string::npos) << r.err;

  // The data folder's read-outs not stored yet: the second file only.
  r = run({"ingest", "--pending", "--db", db, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.json()["files"].size(), 1u) << r.out;
  EXPECT_EQ(r.json()["files"][0]["file"], b);

  r = run({"loggers", "--json", "--db", db});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json l = r.json()["loggers"][0];
  EXPECT_EQ(l["serial"], "00A101");
  EXPECT_EQ(l["readings"], 180);
  EXPECT_EQ(l["channels"], 3);
  EXPECT_EQ(l["gaps"], 1);
  EXPECT_EQ(l["first_reading"], "2023-05-09T06:13:20Z");

  r = run({"gaps", "A101", "--db", db, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.json()["period_s"], 60);
  ASSERT_EQ(r.json()["gaps"].size(), 1u);
  EXPECT_EQ(r.json()["gaps"][0]["missing_s"], 5 * 60) << r.out;
  EXPECT_NEAR(l["complete_percent"].get<double>(), 100.0 * 60 / 65, 1e-9) << r.out;

  // The second read-out, complete, begins past the first one's end: those were overwritten.
  r = run({"completeness", "A101", "--db", db, "--json", "--capacity", "100"});
  ASSERT_EQ(r.status, 0) << r.err;
  j = r.json();
  EXPECT_EQ(j["promised"], 65);
  EXPECT_EQ(j["stored"], 60);
  ASSERT_EQ(j["missing"].size(), 1u) << r.out;
  EXPECT_EQ(j["missing"][0]["missing"], 5);
  EXPECT_EQ(j["missing"][0]["cause"], "memory wrapped before it was read");
  EXPECT_TRUE(j["wrap_at"].is_string()) << r.out;
  r = run({"completeness", "A101", "--db", db, "--to", "2023-05-09T06:20"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("knows no memory size"), std::string::npos) << r.out;
  EXPECT_EQ(run({"completeness", "A101", "--db", db, "--from", "yesterday"}).status, 2);

  r = run({"readouts", "00A101", "--db", db});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("00A101_20261201_120000.qlb"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("complete"), std::string::npos) << r.out;

  // One channel over a span, and the whole series as qlx_conv export has it.
  r = run({"series", "A101", "--channel", "2", "--from", "2023-05-09T06:17", "--to",
           "2023-05-09 06:19", "--db", db});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "time,#2 (unk.),event\n2023-05-09T06:17:20Z,12,\n2023-05-09T06:18:20Z,12.25,\n");
  r = run({"series", "A101", "--format", "jsonl", "--to", "2023-05-09T06:14:00Z", "--db", db});
  EXPECT_EQ(r.out,
            "{\"time\":\"2023-05-09T06:13:20Z\",\"#1 (unk.)\":10,\"#2 (unk.)\":11,"
            "\"#3 (unk.)\":12}\n");
  RunResult exported = run({"export", a}, QLX_CONV);
  ASSERT_EQ(exported.status, 0) << exported.err;
  std::string a_end = "2023-05-09T06:53:00Z";  // after the first file's last reading
  r = run({"series", "A101", "--to", a_end, "--db", db});
  auto want = readings_of(exported.out), got = readings_of(r.out);
  EXPECT_EQ(got.size(), 40u);
  EXPECT_EQ(got, want);

  // Statuses: 2 for a wrong line, 1 for what failed, nothing stored from a missing file.
  EXPECT_EQ(run({"series", "XYZ", "--db", db}).status, 2);
  EXPECT_EQ(run({"frobnicate", "--db", db}).status, 2);
  EXPECT_EQ(run({"ingest", "--db", db}).status, 2);
  r = run({"ingest", home + "/none.qlb", a, "--db", db});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("none.qlb"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stored before"), std::string::npos) << r.err;  // the next is still done
  r = run({"series", "00B999", "--db", db});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("logger 00B999 is not in the store"), std::string::npos) << r.err;

  // Every reading traced to its file; a changed file is named and fails.
  r = run({"verify", "--json", "--db", db});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.json()["readings"], 180);
  EXPECT_EQ(r.json()["verified"], true);
  std::ofstream(b, std::ios::app) << "x";
  r = run({"verify", "A101", "--db", db});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("PROBLEM: the read-out file " + b + " was changed"), std::string::npos)
      << r.out;

  // Without --db: the file in the data folder.
  EXPECT_EQ(run({"ingest", a}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(home + "/data/qlx_store.sqlite"));
}

// The clock log beside the read-outs: drift shows its contacts and rate, series corrects by it
// unless asked for the logger's own time.
TEST_F(StoreCli, DriftAlarmsAndCorrectedSeries) {
  std::string dir = home + "/data/00A102";
  std::string a = write_readout(dir + "/raw", "00A102_20261201_120000",
                                made_recording({kBaseRtc, 5, 30, 1, 0}), {});
  int64_t t0 = utc_of(kBaseRtc) * 1000;
  std::ofstream(dir + "/clock_contacts.jsonl")
      << "{\"pc_time_ms\":" << t0 << ",\"offset_ms\":10000,\"kind\":\"identify\","
      << "\"pc_clock_synchronised\":\"yes\"}\n"
      << "not a line of the log\n"
      << "{\"pc_time_ms\":" << t0 + 86400000 << ",\"offset_ms\":16000,\"kind\":\"identify\"}\n";
  std::string db = home + "/s.sqlite";
  ASSERT_EQ(run({"ingest", a, "--db", db}).status, 0);
  RunResult r = run({"drift", "00A102", "--json", "--db", db});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json j = r.json();
  ASSERT_EQ(j["contacts"].size(), 2u) << r.out;
  EXPECT_EQ(j["contacts"][0]["offset_s"], 10.0);
  EXPECT_EQ(j["contacts"][0]["pc_clock_synchronised"], "yes");
  EXPECT_EQ(j["contacts"][1]["pc_clock_synchronised"], "unknown");
  EXPECT_NEAR(j["drift_ppm"].get<double>(), 6.0 / 86400 * 1e6, 0.1);
  EXPECT_EQ(j["beyond_limit"], true);
  EXPECT_EQ(run({"drift", "00A102", "--limit", "100", "--json", "--db", db}).json()["beyond_limit"],
            false);
  r = run({"drift", "00A102", "--db", db});
  EXPECT_NE(r.out.find("drift +69.4 ppm (+6.00 s/day)"), std::string::npos) << r.out;

  // The first reading: 10 s early by the corrected clock, at its own time on request.
  r = run({"series", "A102", "--db", db});
  EXPECT_EQ(r.out.substr(0, 41), "time,#1 (unk.),event\n2023-05-09T06:13:10Z") << r.out;
  r = run({"series", "A102", "--logger-time", "--db", db});
  EXPECT_EQ(r.out.substr(0, 41), "time,#1 (unk.),event\n2023-05-09T06:13:20Z") << r.out;
  EXPECT_EQ(run({"drift", "00B999", "--db", db}).status, 1);

  // No limits in force, no excursions; an acknowledgement needs one and says what was done.
  r = run({"alarms", "00A102", "--json", "--db", db});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.json()["alarms"].size(), 0u);
  EXPECT_EQ(run({"alarms", "00A102", "--ack", "1", "--db", db}).status, 2);
  r = run({"alarms", "00A102", "--ack", "1", "--comment", "checked", "--db", db});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no excursion 1"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qlx::test
