// qlx_store as a user runs it: statuses, options anywhere, JSON, and a series that says what
// qlx_conv export says of the same read-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

  // Without --db: the file in the data folder.
  EXPECT_EQ(run({"ingest", a}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(home + "/data/qlx_store.sqlite"));
}

}  // namespace
}  // namespace qlx::test
