/*
 * Checks what happens to the result of a temperature sensor scan, for 1-wire (DsSensor) and 2-wire
 * (W2Sensor) sensors: sorting, listing, writing into the channels of a logger, and export to a
 * text file. ds, w2 and node_with build the inputs. The tests with mixed positions sort before
 * they apply, and the channels they expect follow that sorted order. List lines are compared
 * character for character, so even a changed column width fails.
 */
#include "common/formats/sensor_scan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/formats/formats_harness.h"

namespace qlx {
namespace {

DsSensor ds(int number, int position, uint8_t first) {
  DsSensor s;
  s.number = number;
  s.position = position;
  // Hundredths of a degree, different for each number: sensor 2 gets 414, listed as 4.14. The #
  // that starts a list line is the place after sorting, so the temperature tells which sensor the
  // line came from.
  s.temp_centi = 412 + number;
  for (int i = 0; i < 8; ++i) s.id[i] = uint8_t(first + i);
  return s;
}

W2Sensor w2(uint16_t address, int position, int kind, bool coeffs = false) {
  W2Sensor s;
  s.address = address;
  s.position = position;
  s.kind = kind;
  if (coeffs) {
    for (int i = 0; i < 16; ++i) s.coeffs[i] = uint8_t(i + 1);
    s.coeff_count = 16;
  }
  return s;
}

// A set of `channels` channels with the x area for them; `types` from channel 0 on.
DNode node_with(int channels, std::vector<uint32_t> types, int x_per_channel) {
  DNode d = dnode_make(0xA102, 230, channels);
  for (size_t i = 0; i < types.size(); ++i) d.channel[i].physkan = types[i];
  d.x_count = uint32_t(x_per_channel * channels);
  // 0xFF marks bytes that nothing has written since, so a test can tell a stored identity from an
  // untouched area. With x_per_channel 0 the area is empty and nothing is filled.
  std::memset(d.x, 0xFF, d.x_count);
  return d;
}

TEST(SensorScan, SortedByPositionWithNnLastAndSilentSensorsFirst) {
  std::vector<DsSensor> s = {ds(0, 5, 10), ds(1, SCAN_POS_NN, 20), ds(2, 2, 30)};
  scan_sort(s);
  EXPECT_EQ(s[0].number, 2);
  EXPECT_EQ(s[1].number, 0);
  EXPECT_EQ(s[2].number, 1);
  EXPECT_EQ(scan_lines(s),
            (std::vector<std::string>{
                "#0:   Pos.:2     Temp.:4.14 oC   Digital ID: 30 31 32 33 34 35 36 37",
                "#1:   Pos.:5     Temp.:4.12 oC   Digital ID: 10 11 12 13 14 15 16 17",
                "#2:   Pos.:(nn)  Temp.:4.13 oC   Digital ID: 20 21 22 23 24 25 26 27",
            }));

  std::vector<W2Sensor> w = {w2(0x0A11, 1, 256, true), w2(0x0A12, 2, 2304),
                             w2(0x0B20, SCAN_POS_NN, 768), w2(0x0B21, SCAN_POS_NO_REPLY, -1)};
  w[1].description = "HiPrec Air";
  scan_sort(w);
  EXPECT_EQ(scan_no_reply_count(w), 1);
  // Coeffs. and Descr. appear just for the sensors that have them. Coefficients are two-digit hex,
  // while the 1-wire identities above are decimal.
  EXPECT_EQ(scan_lines(w),
            (std::vector<std::string>{
                "#0:   Pos.: --NoReply--- Adr.:$0B21 Type:-1",
                "#1:   Pos.:1    Adr.:$0A11 Type:256 Coeffs.: 01 02 03 04 05 06 07 08 09 0A 0B 0C "
                "0D 0E 0F 10",
                "#2:   Pos.:2    Adr.:$0A12 Type:2304 Descr.:'HiPrec Air'",
                "#3:   Pos.:(nn) Adr.:$0B20 Type:768",
            }));
}

TEST(SensorScan, OneWireApplyFillsTheBlockInSortedOrder) {
  // Channels #3..#6 are of the 1-wire type: the first sensor goes to channel index 2.
  DNode d = node_with(8, {2, 2, 155, 155, 155, 155, 2, 155}, 8);
  d.channel[7].action = ACTION_LOG | ACTION_CACHED;
  std::vector<DsSensor> s = {ds(0, 5, 10), ds(1, SCAN_POS_NN, 20), ds(2, 2, 30), ds(3, 9, 40)};
  scan_sort(s);
  std::string error;
  ASSERT_EQ(ds_apply(d, s, error), 0) << error;
  const uint8_t first[8] = {30, 31, 32, 33, 34, 35, 36, 37};
  // The offset is the channel index times 8 bytes, so index 2 starts at 16. The sensor at position
  // 2, whose identity starts with 30, sorts first and lands there.
  EXPECT_EQ(std::memcmp(d.x + 16, first, 8), 0);
  EXPECT_EQ(d.x[24], 10);  // position 5
  EXPECT_EQ(d.x[32], 40);  // position 9
  EXPECT_EQ(d.x[40], 20);  // nn
  for (int c = 2; c < 6; ++c) EXPECT_EQ(d.channel[c].action & ACTION_LOG, ACTION_LOG);
  // Another channel of the type outside the block stops logging and measuring from cache.
  EXPECT_EQ(d.channel[7].action, 0u);
  // Index 7 has the right type but lies behind the gap at index 6. The four sensors fill indexes 2
  // to 5, so its bytes from 56 on keep the fill.
  EXPECT_EQ(d.x[56], 0xFF);
}

TEST(SensorScan, ApplyRefusalsLeaveTheSetUnchanged) {
  struct Case {
    const char* what;
    DNode node;
    int sensors;
    bool two_wire;
    const char* error;
  } cases[] = {
      {"no sensors", node_with(4, {155}, 8), 0, false, "No Temperature Sensors found"},
      {"no channel of the type", node_with(4, {2, 2, 2, 2}, 8), 1, false,
       "1 Digital Temperature Sensors requires a block\n of 1 Channels set to correct type."},
      {"block past the last channel", node_with(48, {}, 16), 3, true,
       "3 Digital W2 Temperature Sensors requires a block\n of 3 Channels set to correct type."},
      {"a channel of another type in the block", node_with(4, {2, 140, 140, 2}, 16), 3, true,
       "For 3 Digital 2W Temperature Sensors Channels #2-#4\nmust be set to correct type."},
      {"a 1-wire block broken", node_with(4, {155, 2, 155}, 8), 2, false,
       "For 2 Digital Temperature Sensors Channels #1-#2\nmust be set to correct type."},
      {"no x area for the identities", node_with(3, {155, 155, 155}, 0), 3, false,
       "No XBytes in Parameters!"},
  };
  // Channels #47 and #48 of 48 are 2-wire: three sensors do not fit.
  cases[2].node.channel[46].physkan = 140;
  // The block would start at #47 and end at #49. A block that does not fit gets the general text,
  // while one that fits but holds a wrong type is refused with its channel range.
  cases[2].node.channel[47].physkan = 140;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Apply changes the node in place, so the copy must be taken first. A refusal that came after
    // a partial write would show in the byte comparison below.
    DNode before = c.node;
    std::string error;
    int r;
    if (c.two_wire) {
      std::vector<W2Sensor> s(size_t(c.sensors), w2(0x100, 1, 256));
      r = w2_apply(c.node, s, error);
    } else {
      // A count of 0 gives an empty list, which is how the first case is made.
      std::vector<DsSensor> s(size_t(c.sensors), ds(0, 1, 1));
      r = ds_apply(c.node, s, error);
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(std::memcmp(&before, &c.node, sizeof before), 0);
  }
}

TEST(SensorScan, TwoWireApplySetsAddressTypeUnitAndCoefficients) {
  DNode d = node_with(4, {2, 140, 140, 140}, 16);
  std::vector<W2Sensor> s = {w2(0x0A11, 1, 256, true), w2(0x0B20, SCAN_POS_NN, 768),
                             w2(0x0B21, SCAN_POS_NO_REPLY, -1)};
  scan_sort(s);
  std::string error;
  ASSERT_EQ(w2_apply(d, s, error), 0) << error;
  // The silent sensor still takes the first channel of the block, keeping its type.
  EXPECT_EQ(d.channel[1].sno24, 0x0B21u);
  EXPECT_EQ(d.channel[1].physkan, 140u);
  EXPECT_STREQ(d.channel[1].einheit, "oC");
  EXPECT_EQ(d.x[16], 0xFF);
  EXPECT_EQ(d.channel[2].sno24, 0x0A11u);
  // Coefficients 1 to 16 fill the 16 bytes of channel index 2, from 2 * 16 = 32 to 47; checking
  // both ends catches a shifted or shortened copy.
  EXPECT_EQ(d.x[32], 1);
  EXPECT_EQ(d.x[47], 16);
  // Type 768 moves the channel from 140 to 151 and its unit to Cnts, so a 2-wire apply can change
  // the channel type it matched on.
  EXPECT_EQ(d.channel[3].physkan, 151u);
  EXPECT_STREQ(d.channel[3].einheit, "Cnts");
  EXPECT_EQ(d.channel[3].action & ACTION_LOG, ACTION_LOG);
}

TEST(SensorScan, ExportFileHoldsHeaderAndListLines) {
  test::TempHome home;
  std::string path, error;
  std::vector<std::string> lines = {"#0:   Pos.:2     Temp.:4.05 oC   Digital ID: 1 2 3 4 5 6 7 8"};
  // 2024-01-02 03:04:05 local time
  uint32_t t = 820551845;
  // The time counts seconds from the start of 1998: 820551845 is 9497 days, which gives 2 January
  // 2024, and 11045 seconds, which gives 03:04:05.
  ASSERT_EQ(scan_export_write(home.data, SCAN_DS, 0xA102, "Cold Store", t, "QLX-SHELL V3.99", lines,
                              path, error),
            0)
      << error;
  EXPECT_EQ(path, home.data + "/therm_strings/00A102_20240102030405.txt");
  std::string dashes(73, '-');
  EXPECT_EQ(test::read_text(path),
            dashes +
                "\n*** Digital Temperature Sensor Scan (QLX-SHELL V3.99) ***\nFile:    " + path +
                "\n\nLogger:  #00A102 (Loggername: 'Cold Store')\nDate:    02.01.2024 03:04:05\n\n"
                "Comment: \n\n\n1 Sensors:\n" +
                lines[0] + "\n\n" + dashes + "\n");
  EXPECT_EQ(scan_export_path(home.data, SCAN_W2, 0xA103, t),
            home.data + "/w2_strings/00A103_20240102030405.txt");

  // A data folder that cannot be made.
  EXPECT_EQ(scan_export_write(path, SCAN_W2, 1, "", t, "", lines, path, error), -1);
  // The folder passed in is the path of the export just written, a regular file, so no directory
  // can be made below it. rfind from 0 can match at the start alone, which makes this a prefix
  // test.
  EXPECT_EQ(error.rfind("Can't make Directory '", 0), 0u) << error;
}

}  // namespace
}  // namespace qlx
