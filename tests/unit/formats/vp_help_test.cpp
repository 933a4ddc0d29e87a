// The sensor-type catalogue, period units, identify values and the device estimates.
#include "common/formats/vp_help.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/core/clock.h"
#include "common/core/program_side.h"
#include "common/formats/readout_decoder.h"
#include "sim/stream/recording_writer.h"

namespace qlx {
namespace {

using namespace readout;
using sim::RecordingWriter;

TEST(VpHelp, Catalogue) {
  EXPECT_STREQ(type_name(2), "Temperature");
  EXPECT_STREQ(type_name(139), type_name(101));
  EXPECT_EQ(type_caps(101), 0x1200u);
  // 139 shares its name with 101 but has the extra bit 0x100, so code must look up capabilities by
  // type code and not by name.
  EXPECT_EQ(type_caps(139), 0x1300u);
  EXPECT_EQ(type_caps(155), uint32_t(CAP_X8));
  EXPECT_STREQ(type_name(154), "(unknown)");
  EXPECT_EQ(type_caps(154), 0u);
  EXPECT_STREQ(type_name(0), "(unknown)");
  const uint32_t* codes;
  int n = type_codes(&codes);
  EXPECT_EQ(n, 32);
  // Strictly rising, which also rules out a code listed twice.
  for (int i = 1; i < n; ++i) EXPECT_LT(codes[i - 1], codes[i]);
}

TEST(VpHelp, PeriodUnits) {
  struct Case {
    uint32_t period;
    uint32_t value;
    int index;
    const char* unit;
  };
  // Periods count 2-second units, and the largest unit that divides evenly wins: 1800 is 3600 s or
  // 1 h, while 45 is 90 s, no whole minute, and stays in seconds. Zero stays in seconds too.
  const Case cases[] = {{1800, 1, 2, "h"}, {30, 1, 1, "min"}, {45, 90, 0, "sec"},
                        {0, 0, 0, "sec"},  {5400, 3, 2, "h"}, {90, 3, 1, "min"}};
  for (const Case& c : cases) {
    // Starting values that no case expects, so an output left unwritten fails.
    int idx = -1;
    const char* unit = nullptr;
    EXPECT_EQ(period_to_unit(c.period, &idx, &unit), c.value) << c.period;
    EXPECT_EQ(idx, c.index) << c.period;
    EXPECT_STREQ(unit, c.unit) << c.period;
    EXPECT_EQ(unit_to_period(c.value, c.index), c.period) << c.period;
  }
  EXPECT_EQ(unit_to_period(1, 0), 1u);  // one second rounds up to one 2-second unit
  // 3 s becomes 2 units, or 4 s, so an odd number of seconds does not survive the way there and
  // back.
  EXPECT_EQ(unit_to_period(3, 0), 2u);
}

TEST(VpHelp, IdentifyValuesFromAFrame) {
  ParState ps;
  Decoder dec(ps);
  dec.quiet = true;
  std::vector<uint8_t> f;
  RecordingWriter::frame_i32(f, SLOT_HK_MAX_MEM, 1 << 20);
  RecordingWriter::frame_i32(f, SLOT_HK_SAPOS_MEM, 4096);
  RecordingWriter::frame_i32(f, SLOT_HK_COOKIE, 0x2A2B2C2D);
  RecordingWriter::frame_i32(f, SLOT_HK_RTC, 400000000);
  // Type in the high byte, version in the low one. 221 sets the top bit of the 16-bit value, so
  // the split must treat it as unsigned or the type would come out negative.
  RecordingWriter::frame_i16(f, SLOT_HK_TYP_SW, (221 << 8) | 0x23);
  RecordingWriter::frame_i16(f, SLOT_HK_TEMP, -150);
  RecordingWriter::frame_f32(f, SLOT_HK_GPS_LAT, 48.5f);
  RecordingWriter::frame_f32(f, 3, 1.0f);  // a channel: not an identify value
  std::memcpy(dec.frame, f.data(), f.size());
  dec.frame_len = int(f.size());
  IdentifyValues iv;
  iv.pc_time = 77;
  EXPECT_EQ(identify_values_extract(dec, iv), 0);
  // The extraction fills in what the frame holds and leaves this field, set by the caller, alone.
  EXPECT_EQ(iv.pc_time, 77u);
  EXPECT_TRUE(iv.max_mem.present);
  EXPECT_EQ(iv.max_mem.value, 1 << 20);
  EXPECT_EQ(iv.cookie.value, 0x2A2B2C2D);
  EXPECT_EQ(iv.rtc.value, 400000000);
  EXPECT_EQ(iv.temp.value, -150);
  EXPECT_EQ(iv.sw_type, 221u);
  EXPECT_EQ(iv.sw_version, 0x23u);
  EXPECT_TRUE(iv.gps_lat.present);
  EXPECT_DOUBLE_EQ(iv.gps_lat.value, 48.5);
  EXPECT_FALSE(iv.read_mem.present);
  EXPECT_FALSE(iv.energy_ticks.present);
  // Seven of the eight entries: the channel value is not counted. Type and version share one entry
  // and count once.
  EXPECT_EQ(iv.count, 7);
}

TEST(VpHelp, IdentifyOfABrokenFrameIsNotSuccess) {
  ParState ps;
  Decoder dec(ps);
  dec.quiet = true;
  std::vector<uint8_t> f;
  RecordingWriter::frame_i32(f, SLOT_HK_MAX_MEM, 100);
  RecordingWriter::frame_i32(f, SLOT_HK_MAX_MEM, 200);
  std::memcpy(dec.frame, f.data(), f.size());
  dec.frame_len = int(f.size());
  IdentifyValues iv;
  EXPECT_EQ(identify_values_extract(dec, iv), -18);
  EXPECT_EQ(iv.max_mem.value, 100);   // the first of the two
  dec.frame_len = int(f.size()) - 3;  // second entry cut: 3 bytes missing
  // The frame still repeats a slot, but the cut is what gets reported: -3 instead of -18. The
  // bytes are still in the buffer; frame_len alone decides where the frame ends.
  EXPECT_EQ(identify_values_extract(dec, iv), -3);
  EXPECT_EQ(iv.max_mem.value, 100);
}

DNode estimate_node() {
  DNode d = dnode_make(0x123456, 200, 4);
  d.user.hk_bits = 0x0F;  // 5 + 4 * 3 = 17 bytes per HK record
  d.user.hkd_reload_value = 10;
  d.user.periode_2sec = 30;
  d.gsm_etal.battery_total = 1000000;
  d.gsm_etal.tick_uas = 3600;
  d.gsm_etal.sec2_sleep = 10;
  d.gsm_etal.en3_zfp = 5;
  d.gsm_etal.energy_meas = 50;
  return d;
}

TEST(VpHelp, Estimates) {
  DNode d = estimate_node();
  IdentifyValues iv;
  iv.max_mem = {true, 100000};
  iv.sapos_mem = {true, 20000};
  iv.energy_ticks = {true, 250000};
  DeviceEstimates e;
  // The last argument is the present time, and the full and empty times are that time plus a
  // duration.
  estimates_compute(d, iv, e, 1000);
  EXPECT_EQ(e.channel_bytes, 20u);
  EXPECT_EQ(e.hk_bytes, 17u);
  // (17 / 10 + 20) * 1.1 = 23.87 bytes per reading; 80000 free bytes
  EXPECT_EQ(e.readings_normal, uint32_t(80000 / ((17.0 / 10 + 20) * 1.1)));
  // A period of 30 is 60 s. 80000 / 23.87 gives 3351 whole readings, so memory is full at 60 *
  // 3351 + 1000 = 202060.
  EXPECT_EQ(e.mem_full_normal, 60u * e.readings_normal + 1000);
  // Zero means no alarm estimate; the alarm period is set further down.
  EXPECT_EQ(e.mem_full_alarm, 0u);
  EXPECT_DOUBLE_EQ(e.capacity, 1000.0);
  EXPECT_FLOAT_EQ(e.used, 25.0f);
  // (10 + 0.5) * 30 + 50 = 365 ticks per period; 750000 remaining
  EXPECT_EQ(e.bat_empty_normal, 60u * (750000 / 365) + 1000);
  EXPECT_EQ(e.bat_empty_alarm, 0u);

  d.user.periode_alarm = 5;
  d.os.device_typ = 221;  // 3 bytes per channel
  d.user.hk_bits = 0xE0;
  estimates_compute(d, iv, e, 1000);
  EXPECT_EQ(e.channel_bytes, 12u);
  EXPECT_EQ(e.live_hk_bytes, 11u);
  // The 11 live bytes play no part here: 80000 / (17 * 1.1) gives 4278 readings of 10 s each.
  EXPECT_EQ(e.readings_alarm, uint32_t(80000 / ((12.0 + 5) * 1.1)));
  EXPECT_EQ(e.mem_full_alarm, 10u * e.readings_alarm + 1000);
  // (10 + 1) * 5 + 50 = 105 ticks per alarm period, and 750000 / 105 gives 7142 whole periods.
  EXPECT_EQ(e.bat_empty_alarm, 10u * (750000 / uint32_t((10 + 1.0) * 5 + 50)) + 1000);
}

TEST(VpHelp, EstimateLimits) {
  DNode d = estimate_node();
  d.user.periode_alarm = 5;
  IdentifyValues iv;
  iv.max_mem = {true, 1000};
  iv.sapos_mem = {true, 5000};        // more used than there is
  iv.energy_ticks = {true, 2000000};  // more used than the battery holds
  DeviceEstimates e;
  estimates_compute(d, iv, e, 1234);
  // Free memory would be 1000 - 5000. As an unsigned number that would wrap to about 4.29 billion,
  // so it has to count as nothing free, which puts the full time at the present.
  EXPECT_EQ(e.readings_normal, 0u);
  EXPECT_EQ(e.mem_full_normal, 1234u);
  EXPECT_EQ(e.mem_full_alarm, 1234u);
  // The percentage is not capped: 2000000 of 1000000 ticks reads as 200, while the remaining time
  // stops at zero.
  EXPECT_GT(e.used, 100.0f);
  EXPECT_EQ(e.bat_empty_normal, 1234u);
  EXPECT_EQ(e.bat_empty_alarm, 1234u);

  // A logger without logged channels and housekeeping: at least one byte per reading
  d = estimate_node();
  for (auto& c : d.channel) c.action = 0;
  d.user.hk_bits = 0;
  d.user.hkd_reload_value = 200;
  d.user.periode_2sec = 0xFFFF;
  iv.max_mem = {true, 2000000000};
  iv.sapos_mem = {true, 0};
  estimates_compute(d, iv, e, 1234);
  // One byte per reading turns 2000000000 free bytes into as many readings. At 131070 s each the
  // end time is far beyond 32 bits, hence the limit in the next check.
  EXPECT_EQ(e.readings_normal, 2000000000u);
  EXPECT_EQ(e.mem_full_normal, 4294967280u);  // limited
}

TEST(VpHelp, ZeroReadingsPerRecordIsFatal) {
  RecordingSide side;
  ProgramSide* old = set_program_side(&side);
  set_time_scale(0.01);
  DNode d = estimate_node();
  d.user.hkd_reload_value = 0;
  IdentifyValues iv;
  DeviceEstimates e;
  EXPECT_THROW(estimates_compute(d, iv, e, 0), ProcessExit);
  // Must come before the ASSERT below: a failing ASSERT leaves the test, and the program side
  // would then still point to the local `side`.
  set_program_side(old);
  ASSERT_FALSE(side.boxes.empty());
  EXPECT_NE(side.boxes[0].text.find("d_node.user.hkd_reload_value"), std::string::npos);
}

}  // namespace
}  // namespace qlx
