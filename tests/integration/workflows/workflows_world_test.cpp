// The workflows end to end on the built-in simulated world: the real driver client, the
// simulated dongles and loggers, and a scripted host in place of the window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/core/config.h"
#include "common/formats/readout_decoder.h"
#include "tests/fixtures/sim_world.h"
#include "workflows/clear_logger.h"
#include "workflows/identify.h"
#include "workflows/readout.h"
#include "workflows/synchronise.h"

namespace qlx::test {
namespace {

constexpr uint32_t OFFICE = 0x00A101, COLD = 0x00A102, FIELD = 0x00A103, GSM = 0x00B201,
                   BOOT = 0x00B202;

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::string> out;
  for (std::string l; std::getline(f, l);) out.push_back(l);
  return out;
}

// What the logger holds at the addresses the file says it holds.
std::vector<uint8_t> device_memory(SimWorld& w, uint32_t serial, const ReadoutRecord& rec) {
  std::vector<uint8_t> out;
  w.with_logger(serial, [&](sim::SimLogger& l) {
    out = l.memory().read(uint32_t(rec.start), uint32_t(rec.end - rec.start));
  });
  return out;
}

int history_number(const ScriptedHost& host, const std::string& pattern) {
  std::regex re(pattern);
  std::smatch m;
  for (const std::string& l : host.history)
    if (std::regex_match(l, m, re)) return std::stoi(m[1]);
  return INT32_MIN;
}

class WorkflowsWorld : public ::testing::Test {
 protected:
  static inline SimWorld* world = nullptr;
  static void SetUpTestSuite() {
    world = new SimWorld();
    ASSERT_TRUE(world->wait_for_devices(5));
  }
  static void TearDownTestSuite() {
    delete world;
    world = nullptr;
  }
  ScriptedHost& host() { return world->host; }
  void SetUp() override {
    ASSERT_NE(world, nullptr);
    config().conv_bits = CONV_SHOW_TEXT;
    host().reset();
  }
  void identify(uint32_t serial) {
    ASSERT_TRUE(world->choose(serial));
    ASSERT_EQ(identify_device(host()), 1) << ::testing::PrintToString(host().history);
  }
  // The CSV of a readout file as qlx_conv makes it, without the line that tells the time of
  // the conversion.
  std::vector<std::string> tool_csv(const std::string& qlb) {
    std::string dir = world->home + "/tool";
    std::filesystem::create_directories(dir);
    std::string copy = dir + "/" + std::filesystem::path(qlb).filename().string();
    std::filesystem::copy_file(qlb, copy, std::filesystem::copy_options::overwrite_existing);
    std::string cmd = std::string(QLX_CONV) + " convert '" + copy + "' >/dev/null 2>&1";
    // A read-out that starts inside a record (an incremental one, a wrapped memory) has a
    // damaged first record: the tool still writes its CSV and says so with status 3.
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
        << status;
    return without_clock(file_lines(path_with_extension(copy, ".csv")));
  }
  static std::vector<std::string> without_clock(std::vector<std::string> lines) {
    if (!lines.empty() && lines[0].rfind("<QLX '", 0) == 0) lines.erase(lines.begin());
    return lines;
  }
  // A read-out and what the tool makes of its file.
  void expect_exact(uint32_t serial, const ReadoutRecord& rec) {
    ASSERT_TRUE(rec.complete) << ::testing::PrintToString(host().history);
    EXPECT_EQ(file_bytes(rec.path), device_memory(*world, serial, rec));
    std::vector<std::string> csv = without_clock(file_lines(path_with_extension(rec.path, ".csv")));
    EXPECT_GT(csv.size(), 10u) << ::testing::PrintToString(csv);
    EXPECT_EQ(csv, tool_csv(rec.path));
  }
};

TEST_F(WorkflowsWorld, IdentifiesEveryLogger) {
  struct Case {
    uint32_t serial;
    const char* name;
  } cases[] = {{OFFICE, "Office Climate"},
               {COLD, "Cold Store"},
               {FIELD, "Field Station"},
               {GSM, "GSM Gateway"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host().history.clear();
    identify(c.serial);
    char line[64];
    std::snprintf(line, sizeof line, "Device #%06X: '%s'", c.serial, c.name);
    EXPECT_TRUE(host().has_line(line)) << ::testing::PrintToString(host().history);
    EXPECT_EQ(host().st.device_state, 2);
    EXPECT_TRUE(host().has_line("- Estimated Memory full"));
  }
  EXPECT_TRUE(host().has_line("- Internet active: See Manual for Battery life"));
  // The logger in its boot loader answers what it can; the workflow ends either way.
  host().history.clear();
  ASSERT_TRUE(world->choose(BOOT));
  int r = identify_device(host());
  EXPECT_TRUE(r == 1 ? host().has_line("Device #00B202: ")
                     : host().has_line("ERROR: Identify Device #00B202 failed ("))
      << ::testing::PrintToString(host().history);
  EXPECT_FALSE(host().st.workflow_busy);
}

TEST_F(WorkflowsWorld, OfficeClimateIncrementalThenFull) {
  identify(OFFICE);
  host().upload_answers = {UPLOAD_INCREMENTAL};
  ReadoutRecord inc = upload_device(host());
  ASSERT_EQ(host().upload_questions.size(), 1u);
  EXPECT_EQ(host().upload_questions[0].rfind("Select Upload Type:\n\nFull Upload: ", 0), 0u);
  EXPECT_EQ(inc.start, 80000);
  expect_exact(OFFICE, inc);
  EXPECT_EQ(host().texts_shown, std::vector<std::string>{path_with_extension(inc.path, ".csv")});

  identify(OFFICE);
  host().upload_answers = {UPLOAD_FULL};
  ReadoutRecord full = upload_device(host());
  EXPECT_EQ(full.start, 0);
  EXPECT_GE(full.end, 120000);
  expect_exact(OFFICE, full);
  EXPECT_TRUE(host().unexpected.empty());
}

// Only the newest memory-size bytes of a wrapped memory are still stored; the read-out
// takes exactly those.
TEST_F(WorkflowsWorld, ColdStoreWrappedFullReadout) {
  identify(COLD);
  // It keeps recording: more than the 90000 - 20000 - 65536 bytes of the start are lost.
  EXPECT_GE(history_number(host(), R"(- (\d+) Bytes NOT read! \(Available: 65536 Bytes\))"), 4464)
      << ::testing::PrintToString(host().history);
  ReadoutRecord rec = upload_device(host());
  EXPECT_TRUE(host().upload_questions.empty());
  EXPECT_EQ(rec.end - rec.start, 65536);
  std::vector<uint8_t> stored;
  world->with_logger(COLD, [&](sim::SimLogger& l) { stored = l.memory().stored(); });
  EXPECT_EQ(file_bytes(rec.path), stored);
  expect_exact(COLD, rec);
}

TEST_F(WorkflowsWorld, SynchroniseThenIdentifyShowsTheClockRight) {
  identify(FIELD);
  ASSERT_EQ(synchronise_device(host()), 1);
  EXPECT_TRUE(host().has_line("Synchronise Device #00A103 OK"));
  host().history.clear();
  identify(FIELD);
  int dev = history_number(host(), R"(- Deviation to PC Time: (-?\d+) secs)");
  EXPECT_LE(std::abs(dev), 2) << ::testing::PrintToString(host().history);
  // The clock log: the identify before, the set, and the identify after it, near no offset.
  std::ifstream log(config().data_dir + "/00A103/clock_contacts.jsonl");
  std::vector<nlohmann::json> contacts;
  for (std::string l; std::getline(log, l);) contacts.push_back(nlohmann::json::parse(l));
  ASSERT_EQ(contacts.size(), 3u);
  EXPECT_EQ(contacts[0]["kind"], "identify");
  EXPECT_EQ(contacts[1]["kind"], "sync_after");
  EXPECT_EQ(contacts[2]["kind"], "identify");
  EXPECT_LE(contacts[1]["pc_time_ms"].get<int64_t>(), contacts[2]["pc_time_ms"].get<int64_t>());
  EXPECT_LE(
      std::abs(contacts[2]["offset_ms"].get<int64_t>() - contacts[1]["offset_ms"].get<int64_t>()),
      3000);
}

TEST_F(WorkflowsWorld, ClearThenIdentifyShowsNoMemoryUsed) {
  identify(GSM);
  host().answers = {ANSWER_OK, ANSWER_OK};
  ASSERT_EQ(clear_logger(host()), 1);
  EXPECT_TRUE(host().has_line("Logger #00B201 Cleared OK"));
  host().history.clear();
  identify(GSM);
  EXPECT_TRUE(host().has_line("- Memory used: 0.00% (0 Bytes of 256 kB)"))
      << ::testing::PrintToString(host().history);
}

// A read-out over a radio that loses one frame in five: continued after each stop until
// everything is there, and still byte for byte the device's memory. The cold store has a
// small memory here, so the many stops do not take long.
TEST(WorkflowsLossyWorld, ReadoutContinuesToTheLastByte) {
  nlohmann::json w = SimWorld::builtin_world();
  for (auto& d : w["devices"])
    if (d.value("name", "") == "Cold Store") {
      d["memory_size"] = 4096;
      d["fill"] = 6000;
      d["read_pos"] = 0;
    }
  SimWorld world(w);
  ASSERT_TRUE(world.wait_for_devices(5));
  ScriptedHost& host = world.host;
  config().conv_bits = CONV_SHOW_TEXT;
  ASSERT_TRUE(world.choose(COLD));
  ASSERT_EQ(identify_device(host), 1);
  world.set_frame_loss(0.2);
  for (int i = 0; i < 500; ++i) host.answers.push_back(ANSWER_OK);
  // A read-out that gets no byte at all ends at once (nothing to continue); the person
  // presses the button again.
  ReadoutRecord rec;
  for (int i = 0; i < 10 && !rec.written; ++i) rec = upload_device(host);
  world.set_frame_loss(0);
  ASSERT_TRUE(rec.complete) << ::testing::PrintToString(host.history);
  EXPECT_GE(host.questions.size(), 1u);
  EXPECT_GE(rec.start, 6000 - 4096);
  EXPECT_EQ(rec.end - rec.start, 4096);
  EXPECT_EQ(file_bytes(rec.path), device_memory(world, COLD, rec));
}

}  // namespace
}  // namespace qlx::test
