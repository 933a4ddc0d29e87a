// Batches through the parser and the driver thread over simulated dongles.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "driver/link/dongle_link.h"
#include "driver/link/driver_policy.h"
#include "tests/integration/driver/sim_driver_fixture.h"

namespace qlx::test {
namespace {

class BatchTest : public SimDriverTest {
 protected:
  void SetUp() override {
    SimDriverTest::SetUp();
    use_world(world_json(
        {dongle_json("Kestrion Dongle", 0xF001), dongle_json("Kestrion Dongle", 0xF002)}));
    ASSERT_EQ(driver_open(), 2);
    take_reports();
  }
  void TearDown() override {
    set_driver_policy({});
    SimDriverTest::TearDown();
  }
  void setup_of(int dongle, int& flags, int& net, uint32_t& serial) {
    world_->dongle(dongle).setup_state(flags, net, serial);
  }
};

TEST_F(BatchTest, BeepBatch) {
  auto r = run_batch({"B3 200"});
  ASSERT_EQ(r.size(), 5u) << joined(r);
  EXPECT_EQ(r[0], "$I <BEEP 0>");
  EXPECT_EQ(r[2], "$I <BEEP 2>");
  int result = 0, ms = 0;
  ASSERT_EQ(std::sscanf(r[3].c_str(), "$R%d %d", &result, &ms), 2);
  EXPECT_EQ(result, 1);
  EXPECT_GE(ms, 600);
  EXPECT_EQ(r[4], "$>");
  EXPECT_EQ(side_.beeps.size(), 3u);
}

TEST_F(BatchTest, DeadlineCancelsAndDropsTheRest) {
  // 20 beeps a second apart cannot finish within the beep's 10 s limit.
  auto r = run_batch({"B20 1000", "I"});
  EXPECT_TRUE(has(r, "$I Command Canceled (1)")) << joined(r);
  EXPECT_EQ(count_prefix(r, "$R-10 "), 1) << joined(r);
  EXPECT_EQ(count_prefix(r, "$F"), 0) << "the line after the canceled command ran";
  EXPECT_LT(count_prefix(r, "$I <BEEP"), 20);
}

TEST_F(BatchTest, ClientCancelEndsABandScan) {
  command_put("n1000", 5);
  command_put(".", 1);
  parse_next();
  sleep_ms(300);
  command_cancel();
  for (int i = 0; i < 100 && driver_state().command != 0; ++i) sleep_ms(10);
  auto r = take_reports();
  EXPECT_TRUE(has(r, "$I Command Canceled (16)")) << joined(r);
  EXPECT_TRUE(has(r, "$>"));
  EXPECT_EQ(driver_state().batch_active, 0);
}

TEST_F(BatchTest, ResetModes) {
  struct Case {
    const char* line;
    int resets;  // reset pulses per dongle
    const char* result;
  } cases[] = {{"R0", 1, "$R1 "}, {"R", 1, "$R1 "}, {"R-2", 0, "$R1 "}};
  for (const auto& c : cases) {
    uint32_t before0 = world_->dongle(0).counters().resets;
    uint32_t before1 = world_->dongle(1).counters().resets;
    auto r = run_batch({c.line});
    EXPECT_EQ(count_prefix(r, c.result), 1) << c.line << "\n" << joined(r);
    EXPECT_EQ(r.back(), "$>") << c.line;
    // R-2 resets only the selected dongle (0).
    EXPECT_EQ(world_->dongle(0).counters().resets - before0, 1u) << c.line;
    EXPECT_EQ(world_->dongle(1).counters().resets - before1, uint32_t(c.resets)) << c.line;
  }
  // After a reset that did not wait, the dongles still come up.
  sleep_ms(200);
  EXPECT_EQ(iface(1).status, DONGLE_READY);
}

TEST_F(BatchTest, RestartReopensInterfaces) {
  auto r = run_batch({"R1"});
  EXPECT_TRUE(has(r, "$R1 0")) << joined(r);
  // One command, one result: the resets inside the restart report none of their own.
  EXPECT_EQ(count_prefix(r, "$R"), 1) << joined(r);
  EXPECT_EQ(count_prefix(r, "$>"), 1) << joined(r);
  EXPECT_EQ(r.back(), "$>");
  EXPECT_EQ(driver_state().interface_count, 2);
}

TEST_F(BatchTest, SetUpFlagsPerInterface) {
  struct Case {
    std::vector<std::string> lines;
    int flags0, flags1, net;
  } cases[] = {
      {{"S3 $5 0"}, 3, 0, 5},              // selected interface only (0)
      {{"x1", "s17 $1 $ABCD"}, 0, 17, 1},  // only the selected one, others off
      {{"x0", "s13 $2 0"}, 13, 1, 2},      // wake policy only on the selected one
      {{"s3 0 0"}, 3, 3, 0},               // all the same
  };
  for (const auto& c : cases) {
    auto r = run_batch(c.lines);
    EXPECT_EQ(r.back(), "$>") << joined(r);
    int f = 0, net = 0;
    uint32_t serial = 0;
    setup_of(0, f, net, serial);
    EXPECT_EQ(f, c.flags0) << c.lines.back();
    EXPECT_EQ(net, c.net) << c.lines.back();
    setup_of(1, f, net, serial);
    if (c.lines.back() != "S3 $5 0") {
      EXPECT_EQ(f, c.flags1) << c.lines.back();
    }
  }
  int f = 0, net = 0;
  uint32_t serial = 0;
  run_batch({"x1", "s17 $1 $ABCD"});
  setup_of(1, f, net, serial);
  EXPECT_EQ(serial, 0xABCDu);
  EXPECT_EQ(iface(1).seq, 0);
  EXPECT_TRUE(driver_state().hello_enabled);
}

TEST_F(BatchTest, BandScanAsTextAndAsFrames) {
  auto r = run_batch({"S3 0 0", "n0 1"});
  ASSERT_EQ(count_prefix(r, "$I "), 1) << joined(r);
  for (const auto& l : r) {
    if (l.rfind("$I ", 0) != 0) continue;
    ASSERT_EQ(l.size(), 3u + 128u);
    EXPECT_EQ(l.find_first_not_of("#*+-,._", 3), std::string::npos) << l;
    EXPECT_NE(l.find_first_of("*+", 3), std::string::npos) << "busy channels show: " << l;
  }
  r = run_batch({"n2"});
  EXPECT_EQ(count_prefix(r, "$*S n=128"), 3) << joined(r);
  EXPECT_EQ(count_prefix(r, "$R1 "), 1);
}

TEST_F(BatchTest, InterfaceList) {
  auto r = run_batch({"I"});
  ASSERT_GE(r.size(), 4u) << joined(r);
  EXPECT_EQ(r[0], "$F*:2");
  EXPECT_EQ(r[1].rfind("$F0 N:'Kestrion Dongle' T:3 #:$F001 V:$32 F:433 E:0 R:", 0), 0u) << r[1];
  EXPECT_EQ(r[2].rfind("$F1 N:'Kestrion Dongle' T:3 #:$F002 V:$32 F:433 E:0 R:", 0), 0u) << r[2];
  EXPECT_EQ(r[3], "$R1 0");
}

TEST_F(BatchTest, IllegalInterfaceIndexEndsTheBatch) {
  auto r = run_batch({"x2", "B1 0"});
  EXPECT_EQ(r, (std::vector<std::string>{"$E Illegal Idx (2)", "$R-99 0", "$>"}));
}

TEST_F(BatchTest, UnknownLettersCancelTheBatch) {
  struct Case {
    std::string line, error;
  } cases[] = {{"K", "$E Cmd 'K'???"}, {"\xC8x", "$E Cmd <200>???"}, {" ", "$E Cmd <32>???"}};
  for (const auto& c : cases) {
    auto r = run_batch({"B1 0", c.line, "B1 0"});
    EXPECT_EQ(count_prefix(r, "$I <BEEP"), 1) << joined(r);
    EXPECT_TRUE(has(r, c.error)) << joined(r);
    EXPECT_TRUE(has(r, "$R-5 0"));
    EXPECT_EQ(r.back(), "$>");
  }
}

TEST_F(BatchTest, BinaryCommandFrames) {
  std::string short_frame("*D\x05\x00\x00\x08", 7);
  std::string bad_type("*Z\x05\x00\x00\x08\x00\x01", 8);
  auto r = run_batch({short_frame, bad_type});
  EXPECT_EQ(count_prefix(r, "$R-99 0"), 2) << joined(r);
  // A dongle firmware chunk at 2048 is acknowledged; one below 2048 is refused.
  std::string chunk("*D\x06\x00\x00\x08\x00\xAA\xBB", 9);
  r = run_batch({chunk});
  EXPECT_EQ(count_prefix(r, "$R1 "), 1) << joined(r);
  EXPECT_EQ(world_->dongle(0).counters().chunks, 1u);
  std::string low("*D\x05\x00\x00\x07\xFF\xAA", 8);
  r = run_batch({low});
  EXPECT_EQ(count_prefix(r, "$R-99 "), 1) << joined(r);
  // An end past 2^32 wraps round to a small address; it is refused like any other.
  std::string wraps("*D\x06\xFF\xFF\xFF\xFF\xAA\xBB", 9);
  r = run_batch({wraps});
  EXPECT_EQ(count_prefix(r, "$R-99 "), 1) << joined(r);
  EXPECT_EQ(world_->dongle(0).counters().chunks, 1u);
}

TEST_F(BatchTest, ImmediateCommands) {
  auto r = run_batch({"P42"});
  EXPECT_EQ(r, (std::vector<std::string>{"$C42", "$>"}));
  command_put("Q2", 2);
  command_put(".", 1);
  EXPECT_EQ(parse_next(), -3);
  EXPECT_EQ(take_reports(), std::vector<std::string>{"$R1 0"});
}

class FileBatchTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    char tmpl[] = "/tmp/qlx_drv_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    BatchTest::TearDown();
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!system(cmd.c_str());
  }
  std::string write_file(const std::string& name, size_t size) {
    std::string path = dir_ + "/" + name;
    std::ofstream f(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) f.put(char(i * 7 + i / 251));
    return path;
  }
  std::string dir_;
};

TEST_F(FileBatchTest, SendFileAndMissingFile) {
  set_driver_policy(policy_restricted({}, dir_));
  write_file("pic.jpg", 500);
  auto r = run_batch({"Gpic.jpg"});
  EXPECT_EQ(r, (std::vector<std::string>{"$*G n=240", "$*G n=240", "$*G n=20", r[3], "$>"}));
  EXPECT_EQ(r[3].rfind("$R1 ", 0), 0u);
  // A file that is not there is a file error (-9); a name outside the folder is refused (-5).
  struct Case {
    const char* name;
    const char* result;
  } cases[] = {{"missing.jpg", "$R-9 "},
               {"./missing.jpg", "$R-9 "},
               {"../../etc/passwd", "$R-5 "},
               {"../missing.jpg", "$R-5 "},
               {"../../etc/nothere", "$R-5 "},
               {"", "$R-5 "},
               {"..", "$R-5 "}};
  for (const Case& c : cases) {
    r = run_batch({std::string("G") + c.name, "I"});
    EXPECT_TRUE(has(r, "$I Command Failure (26)")) << c.name << "\n" << joined(r);
    EXPECT_EQ(count_prefix(r, c.result), 1) << c.name << "\n" << joined(r);
    EXPECT_EQ(count_prefix(r, "$F"), 0) << c.name;
  }
  EXPECT_EQ(count_prefix(run_batch({"G" + dir_ + "/gone.jpg"}), "$R-9 "), 1);
  write_file("empty", 0);
  EXPECT_EQ(count_prefix(run_batch({"Gempty"}), "$R-9 "), 1);
  set_driver_policy({});
  r = run_batch({"Gpic.jpg"});
  EXPECT_TRUE(has(r, "$E Cmd 'G' not allowed here")) << joined(r);
  EXPECT_EQ(count_prefix(r, "$R-5 "), 1) << "no policy sends nothing";
}

// A name is at most 160 bytes; a longer one is not cut to the name of another file.
TEST_F(FileBatchTest, FileNamesEndAt160Bytes) {
  set_driver_policy(policy_restricted({}, dir_));
  std::string longest = write_file(std::string(160 - dir_.size() - 1, 'a'), 300);
  ASSERT_EQ(longest.size(), 160u);
  std::string over = write_file(std::string(160 - dir_.size(), 'a'), 700);
  auto r = run_batch({"G" + longest});
  EXPECT_EQ(count_prefix(r, "$*G "), 2) << joined(r);
  EXPECT_EQ(count_prefix(r, "$R1 "), 1) << joined(r);
  r = run_batch({"G" + over});
  EXPECT_EQ(count_prefix(r, "$*G "), 0) << joined(r);
  EXPECT_EQ(count_prefix(r, "$R-9 "), 1) << joined(r);
}

// The driver thread's writer waits for room instead of dropping: a file larger than the
// report queue arrives whole while the reader is slow.
TEST_F(FileBatchTest, FullReportQueueLosesNothing) {
  set_driver_policy(policy_restricted({}, dir_));
  const size_t size = 240 * 1000;
  write_file("big", size);
  command_put("Gbig", 4);
  command_put(".", 1);
  parse_next();
  // Let the queue fill up completely before reading.
  for (int i = 0; i < 200 && queue_free(driver_state().report_queue) > 300; ++i) sleep_ms(10);
  EXPECT_LE(queue_free(driver_state().report_queue), 300u);
  std::string data;
  uint8_t rec[260];
  bool done = false;
  uint64_t end = tick_ms() + 60000;
  while (!done && tick_ms() < end) {
    parse_next();
    int n = report_get(rec);
    if (n == 0) {
      report_wait(10);
      continue;
    }
    if (n > 4 && rec[0] == '$' && rec[1] == '*')
      data.append(reinterpret_cast<char*>(rec) + 4, size_t(n - 4));
    if (std::string(reinterpret_cast<char*>(rec), size_t(n)) == "$>") done = true;
  }
  ASSERT_TRUE(done);
  ASSERT_EQ(data.size(), size);
  for (size_t i = 0; i < size; ++i)
    ASSERT_EQ(uint8_t(data[i]), uint8_t(i * 7 + i / 251)) << "at " << i;
}

// The client thread reads the report queue and may cancel too: a command waiting for room
// there ends with the cancel instead of holding it for its whole wait.
TEST_F(FileBatchTest, CancelByTheReaderOfAFullReportQueue) {
  set_driver_policy(policy_restricted({}, dir_));
  write_file("big", 240 * 1000);
  command_put("Gbig", 4);
  command_put(".", 1);
  parse_next();
  for (int i = 0; i < 200 && queue_free(driver_state().report_queue) > 300; ++i) sleep_ms(10);
  ASSERT_LE(queue_free(driver_state().report_queue), 300u);
  command_cancel();
  EXPECT_EQ(driver_state().command, 0) << "the cancel gave up waiting for the command";
  auto r = take_reports();
  EXPECT_TRUE(has(r, "$I Command Canceled (26)")) << joined(r);
  EXPECT_EQ(r.back(), "$>");
}

// The parser's writer drops lines once the queue is full instead of blocking the client.
TEST_F(BatchTest, ParserLinesAreDroppedWhenTheQueueIsFull) {
  uint8_t filler[255] = {'$', 'I'};
  while (report_put(filler, 255, false) == 0) {
  }
  while (report_put(filler, 7, false) == 0) {
  }
  EXPECT_EQ(report_try_printf("$I lost"), 1);
  take_reports();
  EXPECT_EQ(report_try_printf("$I kept"), 0);
}

TEST_F(BatchTest, SystemCommandsGoThroughThePolicy) {
  std::vector<std::string> ran;
  DriverPolicy p;
  p.run_command = [&](const std::string& t) {
    ran.push_back(t);
    return t == " fail" ? 3 : 0;
  };
  set_driver_policy(p);
  auto r = run_batch({"X  echo hi", "X fail"});
  EXPECT_EQ(ran, (std::vector<std::string>{"  echo hi", " fail"}));
  EXPECT_EQ(r, (std::vector<std::string>{"$R1 0", "$W System Result:3", "$R1 0", "$>"}));
  set_driver_policy({});
  r = run_batch({"Xecho hi"});
  EXPECT_EQ(r, (std::vector<std::string>{"$E Cmd 'X' not allowed here", "$R-5 0", "$>"}));
}

TEST_F(BatchTest, RestrictedPolicyRunsOnlyListedProgramsWithoutAShell) {
  DriverPolicy p = policy_restricted({"/bin/true", "/bin/false"}, "");
  EXPECT_EQ(p.run_command("/bin/true"), 0);
  EXPECT_EQ(p.run_command("/bin/false"), 1);
  EXPECT_EQ(p.run_command("/bin/true; /bin/false"), POLICY_REFUSED) << "no shell";
  EXPECT_EQ(p.run_command("/bin/sh -c true"), POLICY_REFUSED);
  EXPECT_EQ(p.run_command(""), POLICY_REFUSED);
  EXPECT_FALSE(p.open_file) << "no fetch folder: no file";
  EXPECT_FALSE(p.set_clock);
}

// A policy that keeps the times the driver sets the PC clock to.
DriverPolicy clock_recorder(std::vector<int64_t>& set) {
  DriverPolicy p;
  p.set_clock = [&set](int64_t t) {
    set.push_back(t);
    return true;
  };
  return p;
}

TEST_F(BatchTest, TimeReportsAndSetsTheClockOnlyThroughThePolicy) {
  std::vector<int64_t> set;
  set_driver_policy(clock_recorder(set));
  auto r = run_batch({"t"});
  EXPECT_EQ(count_prefix(r, "$I Time '"), 1) << joined(r);
  EXPECT_EQ(count_prefix(r, "$R1 "), 1);
  EXPECT_TRUE(set.empty());
  // 2024-01-01 00:00:00 in device time, clock flag 0: set the PC clock, no device sync.
  const int t = (1704067200 - 883612800) / 2;
  r = run_batch({"t" + std::to_string(t) + " 0"});
  EXPECT_TRUE(has(r, "$I Info: Driver Time set")) << joined(r);
  ASSERT_EQ(set.size(), 1u);
  // A time before the end of 2014 is refused.
  r = run_batch({"t200000000 0"});
  EXPECT_EQ(count_prefix(r, "$R-5 "), 1) << joined(r);
  set_driver_policy({});
  r = run_batch({"t" + std::to_string(t) + " 0"});
  EXPECT_TRUE(has(r, "$I Info: Driver Time not set")) << joined(r);
  EXPECT_EQ(set.size(), 1u);
}

// Device clocks run on standard time: in summer the line names the offset the synchronise
// uses, not the one with daylight saving, and the PC clock is set from the same.
TEST_F(BatchTest, TimeLineShowsTheStandardOffsetInSummer) {
  // Daylight saving all year: two hours east of UTC now, one in standard time.
  setenv("TZ", "XST-1XDT,0/0,J365/25", 1);
  std::vector<int64_t> set;
  set_driver_policy(clock_recorder(set));
  auto r = run_batch({"t"});
  const int t = (1704067200 - 883612800) / 2;
  auto r2 = run_batch({"t" + std::to_string(t) + " 0"});
  set_driver_policy({});
  unsetenv("TZ");
  EXPECT_TRUE(std::any_of(r.begin(), r.end(), [](const std::string& l) {
    return l.rfind("$I Time '", 0) == 0 && l.find("(to GMT: -3600 sec)") != std::string::npos;
  })) << joined(r);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0], 1704067200 - 3600) << "2024-01-01 00:00 standard time is 23:00 UTC";
}

}  // namespace
}  // namespace qlx::test

namespace qlx::test {
namespace {

// A reply whose CRC went bad on the wire never reaches the driver: the wait runs out, the
// good frames around it still come through.
TEST_F(BatchTest, DamagedFrameIsDroppedByItsCrc) {
  uint32_t rx_before = iface(0).rx_frames;
  run_batch({"S3 0 0"});
  world_->dongle(0).damage_next_frames(1);
  auto r = run_batch({"n0", "I"});
  EXPECT_TRUE(has(r, "$E Dongle Communication")) << joined(r);
  EXPECT_EQ(count_prefix(r, "$R-7 "), 1);
  EXPECT_EQ(count_prefix(r, "$F"), 0);
  EXPECT_EQ(iface(0).receiver.crc_errors(), 1u);
  r = run_batch({"n0"});
  EXPECT_EQ(count_prefix(r, "$*S n=128"), 1) << joined(r);
  EXPECT_GT(iface(0).rx_frames, rx_before);
}

}  // namespace
}  // namespace qlx::test
