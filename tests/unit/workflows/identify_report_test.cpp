// The identify report: memory, clock and estimate lines from the values of a reply.
#include "workflows/identify_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "tests/fixtures/scripted_driver.h"
#include "tests/fixtures/scripted_host.h"

namespace qlx {
namespace {

// Fills in the values of an identify reply by hand, runs identify_report() on them and compares
// the lines left in the scripted host's history. v() marks a value as present, so a 0 that was
// sent differs from a value that is missing. Report supplies a set that allows estimates, a host
// and a fixed PC time; a test changes the fields it is about and then calls run(). Some tests
// compare lists of lines in their order, others look for single lines.
IdInt v(int64_t x) {
  return IdInt{true, x};
}

// drv has to stand before host, because members are initialised in the order of declaration and
// host is built on drv. The constructor gives a reload value and a battery size other than 0,
// without which the report leaves out estimates.
struct Report {
  test::ScriptedDriver drv;
  test::ScriptedHost host{drv};
  DNode node = dnode_make(0x123456, 210, 2);
  IdentifyValues iv;
  Report() {
    host.st.current_serial = 0x123456;
    node.user.hkd_reload_value = 4;
    node.gsm_etal.battery_total = 2000000;
    node.gsm_etal.tick_uas = 100;
    node.os.hk_bitmask |= 0x20;
    node.user.hk_bits |= 0x20;
  }
  // The default PC time is counted in seconds from the start of 1998: 800000000 is 09.05.2023
  // 06:13:20. A fixed value keeps the expected dates the same on each run.
  int run(uint32_t pc = 800000000) { return identify_report(host, node, iv, pc); }
  // The lines after the heading, up to (without) the one starting with `until`.
  std::vector<std::string> body_until(const std::string& until) const {
    std::vector<std::string> out;
    // Starting at 3 passes over the heading. If no line begins with the given text, everything up
    // to the end is returned.
    for (size_t i = 3; i < host.history.size() && host.history[i].rfind(until, 0) != 0; ++i)
      out.push_back(host.history[i]);
    return out;
  }
};

TEST(IdentifyReport, MemoryLinesForTheFillLevels) {
  // T is the memory size, U the fill position, which can run past T, and R the position read so
  // far. With T = 65536 and U = 70000, R = 1000 leaves 69000 new bytes, 3464 more than the memory
  // holds, and these are reported as not read. With R = 10000 the 60000 new bytes still fit. The
  // percentage stops at 100.
  struct Case {
    int64_t T, U, R;
    bool has_r;
    std::vector<std::string> lines;
  } cases[] = {
      {32768,
       16384,
       8192,
       true,
       {"- Memory used: 50.00% (16384 Bytes of 32768 Bytes)", "- Already Uploaded: 8192 Bytes"}},
      {65536,
       70000,
       1000,
       true,
       {"- Memory used: 100.0% (64 kB)", "- 3464 Bytes NOT read! (Available: 65536 Bytes)"}},
      {65536,
       70000,
       10000,
       true,
       {"- Memory used: 100.0% (64 kB)", "- New: 60000 Bytes (Available: 65536 Bytes)"}},
      {100000, 50000, 0, false, {"- Memory used: 50.00% (50000 of 100000 Bytes)"}},
      {100000, 150000, 0, false, {"- Memory used: 100.0% (100000 Bytes)"}},
      {262144,
       131072,
       0,
       true,
       {"- Memory used: 50.00% (131072 Bytes of 256 kB)", "- Already Uploaded: 0 Bytes"}},
      {30000,
       40000,
       35000,
       true,
       {"- Memory used: 100.0% (30000 Bytes Total)", "- New: 5000 Bytes (Available: 30000 Bytes)"}},
      {0, 10, 0, true, {"- *** Warning: Unknown Memory size/Memory defect ***"}},
  };
  for (const Case& c : cases) {
    Report r;
    r.iv.max_mem = v(c.T);
    r.iv.sapos_mem = v(c.U);
    // Without a read position the report has no line about uploads, whereas a position of 0 that
    // is present gives "Already Uploaded: 0 Bytes".
    if (c.has_r) r.iv.read_mem = v(c.R);
    EXPECT_EQ(r.run(), 1);
    EXPECT_EQ(r.body_until("- 2 Channels"), c.lines) << c.T << " " << c.U << " " << c.R;
  }
}

TEST(IdentifyReport, ClockLostAtTheBoundaryAndServerBalance) {
  // D counts steps of two seconds from the start of 1998. 31536000 steps are 63072000 seconds,
  // exactly 01.01.2000 00:00:00, and still mean a lost clock; the reset time is then the PC time
  // less those seconds. One step more is a valid time, 00:00:02. With a server balance of -20 the
  // device time is printed unchanged, and the deviation becomes 0 - (-20) = 20.
  struct Case {
    int64_t D;
    uint32_t gsm_typ, gsm_mode;
    int32_t gmt;
    std::vector<std::string> lines;
  } cases[] = {
      {31536000,
       0,
       0,
       0,
       {"- *** Warning: Device Time lost ***", "- Device Reset on: 09.05.2021 06:13:20"}},
      {31536001,
       0,
       0,
       0,
       {"- Device Time: 01.01.2000 00:00:02", "- Deviation to PC Time: -736927998 secs"}},
      {400000000,
       1,
       2,
       100,
       {"- Server Balance: -20 secs", "- Device Time: 09.05.2023 06:13:20",
        "- Deviation to PC Time: 20 secs"}},
      {400000000,
       1,
       2,
       -200,
       {"- Server Balance: -80 secs", "- Device Time: 09.05.2023 06:13:20",
        "- Deviation to PC Time: 80 secs"}},
      // Without an internet-capable set the offset does not count.
      {400000000,
       0,
       2,
       100,
       {"- Device Time: 09.05.2023 06:13:20", "- Deviation to PC Time: 0 secs"}},
  };
  for (const Case& c : cases) {
    Report r;
    r.node.os.gsm_typ = c.gsm_typ;
    r.node.gsm_etal.gsm_mode = c.gsm_mode;
    r.node.gsm_etal.gmt_offset1 = c.gmt;
    r.iv.rtc = v(c.D);
    r.run(800000000);
    std::vector<std::string> got;
    // Picks out the clock lines wherever they stand, so that the memory and channel lines do not
    // matter here.
    for (const auto& l : r.host.history)
      if (l.find("Time") != std::string::npos || l.find("Balance") != std::string::npos ||
          l.find("Reset on") != std::string::npos)
        got.push_back(l);
    EXPECT_EQ(got, c.lines) << c.D;
  }
}

TEST(IdentifyReport, VersionAndTypeMismatchStopTheReport) {
  Report r;
  // The type stands above the low byte and the version in it: 210 and 0x23 make 0xD223. The
  // version is printed by its hex digits, 0x23 as V2.3.
  r.iv.typ_sw = v((210 << 8) | 0x23);
  r.iv.sw_type = 210;
  r.iv.sw_version = 0x23;
  r.iv.arm_version = v(17);
  EXPECT_EQ(r.run(), 1);
  EXPECT_TRUE(r.host.has_line("- Software Version: V2.3 (Device Type: 210)"));
  EXPECT_TRUE(r.host.has_line("- ARM Firmware Ver.: 17"));
  EXPECT_EQ(r.host.history.front(), std::string(63, '-'));
  EXPECT_EQ(r.host.history[1], "Device #123456: 'Logger 123456'");
  EXPECT_EQ(r.host.history.back(), std::string(63, '-'));

  Report m;
  m.iv.typ_sw = v((220 << 8) | 0x23);
  m.iv.sw_type = 220;
  m.iv.sw_version = 0x23;
  EXPECT_EQ(m.run(), -1);
  // The error is the last line, so the closing rule of a complete report does not follow.
  EXPECT_EQ(m.host.history.back(), "*** ERROR: OS-Type:210 <> SW-Type:220");
  EXPECT_EQ(m.host.beeps, std::vector<Beep>{Beep::Stop});
}

// A set whose housekeeping interval or battery size is 0 cannot give estimates; the report
// says so instead of ending the program or printing dates made of a division by zero.
TEST(IdentifyReport, EstimatesNeedAReloadValueAndABatterySize) {
  Report ok;
  ok.iv.max_mem = v(65536);
  ok.iv.sapos_mem = v(1000);
  ok.iv.energy_ticks = v(100000);
  ok.run();
  // 100000 of 2000000 ticks are 5%. At 100 µAs per tick the battery holds 200 As, which is 55.56
  // mAh and is shown as 55.
  EXPECT_TRUE(ok.host.has_line("- Battery:  5.000% used (of 55 mAh)"));
  EXPECT_TRUE(ok.host.has_line("- Estimated Memory full (Normal):  "));
  EXPECT_TRUE(ok.host.has_line("- Estimated Battery empty  (Normal): "));

  Report reload;
  reload.node.user.hkd_reload_value = 0;
  // The same reply as before, so that the reload value in the set is the only difference.
  reload.iv = ok.iv;
  EXPECT_EQ(reload.run(), 1);
  EXPECT_TRUE(reload.host.has_line("- *** Warning: No Estimates (HK reload value is 0) ***"));
  EXPECT_FALSE(reload.host.has_line("Estimated"));
  EXPECT_EQ(reload.host.history.back(), std::string(63, '-'));

  Report battery;
  battery.node.gsm_etal.battery_total = 0;
  battery.iv = ok.iv;
  EXPECT_EQ(battery.run(), 1);
  EXPECT_TRUE(battery.host.has_line("- *** Warning: No Battery Estimates (Battery size is 0) ***"));
  // The memory estimate does not need the battery size and has to stay.
  EXPECT_TRUE(battery.host.has_line("- Estimated Memory full (Normal):  "));
  EXPECT_FALSE(battery.host.has_line("Battery empty"));
  EXPECT_FALSE(battery.host.has_line("% used"));
}

TEST(IdentifyReport, StoppedRecordingAndInternetDevices) {
  // The internet line does not depend on a known battery size.
  for (uint32_t battery : {2000000u, 0u}) {
    SCOPED_TRACE(battery);
    Report r;
    // This stop mode puts a fixed text in the place of the date on which the memory would be full.
    r.node.user.stopmode = 0xEE;
    r.node.os.gsm_typ = 1;
    r.node.gsm_etal.gsm_mode = 1;
    r.node.gsm_etal.battery_total = battery;
    r.iv.max_mem = v(65536);
    r.iv.sapos_mem = v(10);
    r.iv.energy_ticks = v(10);
    r.iv.code = v(0);
    r.run();
    EXPECT_TRUE(r.host.has_line("- Estimated Memory full: <'Record' stopped>"));
    EXPECT_TRUE(r.host.has_line("- Internet active: See Manual for Battery life"));
    EXPECT_FALSE(r.host.has_line("- Estimated Battery empty"));
    EXPECT_TRUE(r.host.has_line("- *** INFO: '"));
    EXPECT_EQ(r.host.pauses, std::vector<int>{100});
  }
}

}  // namespace
}  // namespace qlx
