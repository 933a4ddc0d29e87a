// qlx_ctl readout in this process, on a simulated world whose logger memory the test knows:
// the readout files are the memory byte for byte, and their records prove it.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "common/core/clock.h"
#include "driver/link/dongle_transport.h"
#include "driver/radio/radio_commands.h"
#include "sim/dongle/world.h"
#include "sim/logger/logger_world.h"
#include "sim/logger/sim_logger.h"
#include "sim/transport/sim_transport.h"
#include "tests/integration/ctl/ctl_fixture.h"
#include "tools/qlx_ctl/ctl.h"
#include "workflows/readout_record.h"

using namespace qlx;
using namespace qlx::test;

namespace {

struct Expected {
  std::vector<uint8_t> memory;  // everything stored, from address 0 (not wrapped)
  uint32_t from = 0, fill = 0;  // read position and fill position
};

// Hands the world to the driver (qlx_ctl's disconnect frees it) and returns the memory the
// logger holds from its read position on. Nothing records while the test runs.
Expected install_world(const nlohmann::json& w, uint32_t serial) {
  sim::sim_loggers_register();
  radio_commands_register();
  auto world = std::make_unique<sim::World>(w);
  Expected e;
  sim::Air& air = world->air();
  for (int i = 0; i < air.device_count(); ++i)
    if (auto* l = dynamic_cast<sim::SimLogger*>(&air.device(i)); l && l->serial() == serial) {
      e.from = l->memory().read_pos();
      e.fill = l->memory().fill();
      e.memory = l->memory().read(0, e.fill);
    }
  set_dongle_transport(std::make_unique<SimTransport>(std::move(world)));
  return e;
}

// Runs qlx_ctl's command line here; its standard output (and error output into `err`).
std::string run_here(std::vector<std::string> args, int* status, const std::string& dir,
                     std::string* err = nullptr) {
  args.insert(args.begin(), "qlx_ctl");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::fflush(stdout);
  std::fflush(stderr);
  int saved = dup(1), saved_err = dup(2);
  std::string out = dir + "/.stdout", errs = dir + "/.stderr";
  FILE* f = std::fopen(out.c_str(), "w");
  FILE* e = std::fopen(errs.c_str(), "w");
  dup2(fileno(f), 1);
  if (err) dup2(fileno(e), 2);
  *status = ctl::ctl_main(int(argv.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved, 1);
  dup2(saved_err, 2);
  close(saved);
  close(saved_err);
  std::fclose(f);
  std::fclose(e);
  if (err) *err = read_text(errs);
  return read_text(out);
}

std::vector<uint8_t> bytes_of(const std::string& path) {
  std::string s = read_text(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

TEST(CtlReadout, FullAndIncrementalFilesAreTheMemory) {
  char tmpl[] = "/tmp/qlx_ctlread_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string home = tmpl;
  setenv("QLX_HOME", home.c_str(), 1);
  setenv("QLX_TIME_SCALE", CTL_TIME_SCALE, 1);
  set_time_scale(std::atof(CTL_TIME_SCALE));
  struct Case {
    const char* mode;
    nlohmann::json logger;
    bool from_start;
  } cases[] = {
      // Never read: a full read-out from address 0, asked for or not.
      {"--full", logger(0xA101, 1, {{"fill", 30000}, {"read_pos", 12000}}), true},
      {"--incremental", logger(0xA101, 1, {{"fill", 30000}, {"read_pos", 12000}}), false},
      {"--incremental", logger(0xA101, 1, {{"fill", 8000}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Expected e = install_world(world({c.logger}), 0xA101);
    ASSERT_FALSE(e.memory.empty());
    uint32_t start = c.from_start ? 0 : e.from;
    std::vector<uint8_t> want(e.memory.begin() + start, e.memory.end());
    int status = -1;
    std::string out = run_here({"-q", "readout", "01:00A101", c.mode}, &status, home);
    ASSERT_EQ(status, 0) << out;
    std::string qlb = out.substr(0, out.find('\n'));
    ASSERT_EQ(qlb.substr(qlb.size() - 4), ".qlb") << out;
    std::vector<uint8_t> got = bytes_of(qlb);
    EXPECT_EQ(got, want);
    nlohmann::json rec = nlohmann::json::parse(read_text(qlb + ".json"));
    EXPECT_EQ(rec["sha256"], *file_sha256(qlb));
    EXPECT_EQ(rec["start_address"], start);
    EXPECT_EQ(rec["end_address"], e.fill);
    EXPECT_EQ(rec["bytes"], got.size());
    EXPECT_EQ(rec["interface"], "(PC local)");
    EXPECT_EQ(rec["result"], "complete");
    // CSV, log and record are printed after the readout file.
    EXPECT_NE(out.find(qlb.substr(0, qlb.size() - 4) + ".csv\n"), std::string::npos) << out;
    EXPECT_NE(out.find(qlb + ".json\n"), std::string::npos) << out;
    sleep(1);  // the next readout file is named after a later second
  }
  (void)!std::system(("rm -rf '" + home + "'").c_str());
}

// A read-out that gets no byte (its replies lost, the logger silent after its identify) says
// so, also with -q, and uses its retries: one more read-out brings the memory.
TEST(CtlReadout, NoDataIsToldAndRetried) {
  char tmpl[] = "/tmp/qlx_ctlread_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string home = tmpl;
  setenv("QLX_HOME", home.c_str(), 1);
  setenv("QLX_TIME_SCALE", CTL_TIME_SCALE, 1);
  set_time_scale(std::atof(CTL_TIME_SCALE));
  struct Case {
    std::vector<uint32_t> lost;  // memory reads that get no answer
    const char* retries;
    int status;
    const char* told;  // in the error output
  } cases[] = {
      {{1}, "3", 0, ""},
      {{1, 2, 3}, "2", 3, "qlx_ctl: read-out of 01:00A101: no data received in 3 attempts"},
      {{1}, "0", 3, "qlx_ctl: read-out of 01:00A101: no data received in 1 attempt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries);
    Expected e = install_world(world({logger(0xA101, 1, {{"lose_reads", c.lost}})}), 0xA101);
    int status = -1;
    std::string err;
    std::string out =
        run_here({"-q", "readout", "01:00A101", "--retries", c.retries}, &status, home, &err);
    EXPECT_EQ(status, c.status) << out << err;
    if (c.status == 0) {
      std::string qlb = out.substr(0, out.find('\n'));
      EXPECT_EQ(bytes_of(qlb), e.memory);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.told), std::string::npos) << err;
    }
    sleep(1);  // the next readout file is named after a later second
  }
  (void)!std::system(("rm -rf '" + home + "'").c_str());
}
