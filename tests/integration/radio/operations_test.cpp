// Measurements, echo, clock, clear, reset, radio off and wake, text commands and the
// parameter writes with net and serial change, through the real driver and a simulated logger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/core/binfield.h"
#include "common/formats/readout_tokens.h"
#include "driver/client/client_state.h"
#include "driver/client/report_interpreter.h"
#include "driver/link/dongle_link.h"
#include "driver/link/local_driver.h"
#include "tests/integration/radio/radio_rig.h"

namespace qlx::test {
namespace {

// Sends command batches through the driver to simulated loggers and checks both ends: the lines,
// frames and result codes that come back, and the state the simulated device holds afterwards. A
// test builds its world from JSON, selects a logger, runs batches and then looks into the device,
// because a good result code alone does not prove that the device changed. Later batches build on
// what earlier ones left, such as a boot mode, a new net or a new serial. Result 1 is success, -7
// a request that ran out of time and -99 a refused command.
constexpr uint32_t SN = 0x0A0001;

// A binary command frame: "*", type, 4 + n, address, data.
std::string binary_frame(char type, uint32_t addr, const std::vector<uint8_t>& data) {
  // The length byte counts the address too, so a block of 128 bytes is announced as 132.
  std::string f = {'*', type, char(4 + data.size())};
  uint8_t a[4];
  put_u32_be(a, addr);
  // The explicit length matters because addresses contain zero bytes: 2176 is 00 00 08 80, and an
  // append that stops at a NUL would add nothing.
  f.append(reinterpret_cast<const char*>(a), 4);
  f.append(reinterpret_cast<const char*>(data.data()), data.size());
  return f;
}

// The measurement's time as its "$I" line gives it and as its result line does, in ms.
void expect_measuring_time_is_the_duration(const Batch& b) {
  // The start values of -1 show whether a line was found at all, since sscanf leaves a variable
  // alone when the line does not match.
  double sec = -1;
  int result = 0, ms = -1;
  for (const std::string& l : b.lines) {
    // %*d skips the byte count without storing it, so `sec` is the first value assigned.
    std::sscanf(l.c_str(), "$I %*d Bytes, Required Time: %lf sec", &sec);
    std::sscanf(l.c_str(), "$R%d %d", &result, &ms);
  }
  ASSERT_GE(sec, 0);
  // Adding 0.5 rounds to the nearest millisecond. 2.345 sec may multiply out to just under 2345,
  // which plain truncation would turn into 2344.
  EXPECT_EQ(ms, int(sec * 1000 + 0.5)) << "the duration counts from the measurement's start";
}

TEST(RadioOperations, MeasurementInTheReplyAndReadBackFromFlash) {
  // One logger has a result small enough to come inside the reply, as an 'M' frame; the other has
  // 30 channels, so its result must be read back from flash as 'N' data.
  RadioRig rig(world_json({logger_json(SN, {{"channels", 2}, {"device_type", 230}}),
                           logger_json(0x0A0002, {{"channels", 30}})}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch small = rig.run({"m"});
  ASSERT_EQ(small.result, 1);
  EXPECT_TRUE(small.has("$I Start Measure(129): 2 sec"));
  ASSERT_EQ(small.frames.size(), 1u);
  EXPECT_EQ(small.frames[0].type, 'M');
  EXPECT_EQ(small.frames[0].address, uint32_t(sim::MEASURE_BUFFER));
  // Two 16-bit channels and two 16-bit housekeeping values.
  EXPECT_EQ(small.frames[0].data.size(), 12u);
  EXPECT_EQ(small.frames[0].data[0], 0xC0);
  char bytes_line[64];
  std::snprintf(bytes_line, sizeof bytes_line, "$I %d Bytes, Required Time:", 12);
  EXPECT_EQ(small.count_prefix(bytes_line), 1);
  expect_measuring_time_is_the_duration(small);

  // Selection 2 leaves even a small result in flash.
  Batch forced = rig.run({"m -1 2"});
  ASSERT_EQ(forced.result, 1);
  // The same 12 bytes as before now arrive as 'N' data, and no 'M' frame comes with them.
  EXPECT_EQ(forced.data('N').size(), 12u);
  EXPECT_EQ(forced.data('M').size(), 0u);

  ASSERT_EQ(rig.select(0x0A0002, 1).result, 1);
  Batch large = rig.run({"m"});
  ASSERT_EQ(large.result, 1);
  std::vector<uint8_t> n = large.data('N');
  EXPECT_EQ(large.data('M').size(), 0u);
  std::vector<uint8_t> in_flash;
  rig.with_logger(0x0A0002, [&](sim::SimLogger& l) {
    // The buffer starts with a big-endian 16-bit size that counts its own two bytes: 156 bytes of
    // data give a size of 158. The copy therefore starts 2 bytes in and ends at `size`.
    int size = get_u16_be(l.flash().data() + sim::MEASURE_BUFFER);
    in_flash.assign(l.flash().begin() + sim::MEASURE_BUFFER + 2,
                    l.flash().begin() + sim::MEASURE_BUFFER + size);
  });
  EXPECT_EQ(n, in_flash);
  // 30 channels at 5 bytes each and 6 bytes more make 156.
  EXPECT_EQ(n.size(), 30u * 5 + 6);
  EXPECT_EQ(large.frames.front().address, uint32_t(sim::MEASURE_BUFFER + 2));
}

TEST(RadioOperations, EchoReportsSignalAndThroughputEveryFiftyFrames) {
  RadioRig rig(world_json({logger_json(SN)}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch b = rig.run({"e120 20"});
  ASSERT_EQ(b.result, 1);
  // The first report gives the signal alone. The simulated air fades each frame by a few
  // steps, and which draw a frame gets depends on the beacons around it, so near 200.
  int first_signal = -1;
  for (const std::string& l : b.lines)
    if (l.rfind("$B0 ", 0) == 0) first_signal = std::atoi(l.c_str() + 4);
  EXPECT_NEAR(first_signal, 200, 5);
  // For 120 echoes these are the first report, $B0, and one after each full fifty, at 50 and 100.
  EXPECT_EQ(b.count_prefix("$B"), 3);
  uint32_t echoes = 0;
  rig.with_logger(SN, [&](sim::SimLogger& l) { echoes = l.counters().requests; });
  // A lower bound, because a request sent again is counted again.
  EXPECT_GE(echoes, 121u);  // and the release

  Batch bad = rig.run({"e1 133"});
  EXPECT_EQ(bad.result, -99);
}

TEST(RadioOperations, SequenceNumbersRunFromOneToNinetyNine) {
  RadioRig rig(world_json({logger_json(SN)}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  // A fresh set-up starts at 0: 120 echoes and the release are requests 1..121.
  Batch b = rig.run({"e120 1"});
  ASSERT_EQ(b.result, 1);
  uint8_t lo = 0, hi = 0;
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    lo = l.counters().seq_min;
    hi = l.counters().seq_max;
  });
  // A minimum of 1 shows that the count skips 0 when it wraps.
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 99);
  // Request 99 carries number 99 and request 100 carries 1 again, so request 121 ends on 22. This
  // is the driver's own counter, while the minimum and maximum above are what the logger received.
  EXPECT_EQ(iface(0).seq, 121 - 99);
}

TEST(RadioOperations, ClockIsSetTwice) {
  RadioRig rig(world_json({logger_json(SN)}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch b = rig.run({"t -2 30"});
  ASSERT_EQ(b.result, 1) << (b.lines.empty() ? "" : b.lines[0]);
  uint32_t sets = 0;
  rig.with_logger(SN, [&](sim::SimLogger& l) { sets = l.counters().clock_sets; });
  // The result is 1 for the whole command, so only the logger's counter shows that the clock was
  // set twice.
  EXPECT_EQ(sets, 2u);
}

TEST(RadioOperations, ClearAcknowledgedAfterSomeAttemptsOrNever) {
  struct Case {
    int ack_after_ms;
    int result;
    int progress_lines;
  };
  // An acknowledgement time of -1 means that the logger never acknowledges. Each case gets a rig
  // of its own, so the second starts from a fresh logger.
  for (Case c : {Case{2500, 1, 2}, Case{-1, -7, 40}}) {
    RadioRig rig(world_json({logger_json(SN, {{"clear_ack_after_ms", c.ack_after_ms}})}));
    ASSERT_EQ(rig.select(SN, 1).result, 1);
    Batch b = rig.run({"z"});
    EXPECT_EQ(b.result, c.result);
    int progress = 0;
    // Progress lines are "$C" and a number with no space after it; a line with further fields is
    // not counted.
    for (const std::string& l : b.lines)
      if (l.rfind("$C", 0) == 0 && l.find(' ') == std::string::npos) ++progress;
    EXPECT_EQ(progress, c.progress_lines) << c.ack_after_ms;
    if (c.result == 1) {
      EXPECT_TRUE(b.has("$C3") && b.has("$C6") && b.has("$I Memory Clear OK"));
      // Starting at 1 makes the zero below come from the logger and not from the initial value.
      uint32_t fill = 1;
      rig.with_logger(SN, [&](sim::SimLogger& l) { fill = l.memory().fill(); });
      EXPECT_EQ(fill, 0u);
      Batch empty = rig.run({"u -2"});
      EXPECT_TRUE(empty.has("$E No (new) Data in Memory."));
    } else {
      // Progress rises by 3 up to 99, which takes 33 lines, and then stays at 100 for the other 7,
      // giving the 40 lines expected.
      EXPECT_TRUE(b.has("$C99") && b.count_prefix("$C100") == 7);
    }
  }
}

TEST(RadioOperations, ResetIntoBootAndUserMode) {
  RadioRig rig(world_json({logger_json(SN)}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch boot = rig.run({"r 3"});
  ASSERT_EQ(boot.result, 1);
  EXPECT_TRUE(boot.has("$I Reset Device (BOOT) #01:0A0001 OK"));
  bool in_boot = false;
  rig.with_logger(SN, [&](sim::SimLogger& l) { in_boot = l.boot_mode(); });
  EXPECT_TRUE(in_boot);
  // The boot loader takes no measurements.
  EXPECT_EQ(rig.run({"m"}).result, -7);

  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch user = rig.run({"r"});
  ASSERT_EQ(user.result, 1);
  EXPECT_TRUE(user.has("$I Reset Device (USER) #01:0A0001 OK"));
  // `in_boot` is still true from the first half, so the check below passes only if the logger
  // really left boot mode.
  rig.with_logger(SN, [&](sim::SimLogger& l) { in_boot = l.boot_mode(); });
  EXPECT_FALSE(in_boot);
}

TEST(RadioOperations, RadioOffUntilWoken) {
  RadioRig rig(world_json({logger_json(SN)}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch off = rig.run({"o1"});
  ASSERT_EQ(off.result, 1);
  EXPECT_TRUE(off.has("$C10"));
  bool is_off = false;
  rig.with_logger(SN, [&](sim::SimLogger& l) { is_off = l.radio_off(); });
  EXPECT_TRUE(is_off);
  // The logger exists but is silent, so the request runs out of time.
  EXPECT_EQ(rig.run({"i"}).result, -7);

  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch wake = rig.run({"o"});
  EXPECT_EQ(wake.result, 1);
  rig.with_logger(SN, [&](sim::SimLogger& l) { is_off = l.radio_off(); });
  EXPECT_FALSE(is_off);
  // Beyond the simulated flag, this shows that requests are answered again.
  EXPECT_EQ(rig.run({"i"}).result, 1);
}

// The scan replies go the whole way: logger text, device list "$T" line, interpreter.
TEST(RadioOperations, BusScanRepliesReachTheScanTables) {
  // The second sensor has no description, no coefficients and position -1, so the scan is also
  // tried with the optional parts absent.
  nlohmann::json bus2w = {{{"address", "0x0A11"},
                           {"kind", 256},
                           {"position", 1},
                           {"description", "PT1K Soil"},
                           {"coeffs", "0102030405060708090A0B0C0D0E0F10"}},
                          {{"address", "0x0A12"}, {"kind", 2304}, {"position", -1}}};
  nlohmann::json bus1w = {
      {{"id", {40, 1, 2, 3, 4, 5, 6, 7}}, {"position", 5}, {"temp_centi", 412}},
      {{"id", {40, 9, 9, 9, 9, 9, 9, 9}}, {"position", -1}, {"temp_centi", -150}}};
  RadioRig rig(world_json({logger_json(SN, {{"bus2w", bus2w}, {"bus1w", bus1w}})}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);

  ClientState cs;
  cs.hooks.selected_serial = [] { return long(SN); };
  // Only "$T " lines go to the interpreter; the other lines of a batch are skipped.
  auto feed = [&](const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
      if (l.rfind("$T ", 0) == 0) interpret_report(cs, l.c_str(), int(l.size()));
  };

  // The tables are emptied before each scan, so the checks see only what that scan delivered.
  scan_reset(cs.scan);
  Batch b = rig.run({"a tl2"});
  ASSERT_EQ(b.result, 1);
  feed(b.lines);
  // Replies can arrive after the batch has ended, so the lines of the idle time are fed in as
  // well, after those of the batch.
  feed(rig.idle(1500));
  EXPECT_EQ(cs.scan.scan_state.load(), 1) << cs.scan.scan_error;
  // This one asserts, so the entries below are not read when fewer sensors were stored.
  ASSERT_EQ(cs.scan.sensors_stored, 2);
  EXPECT_EQ(cs.scan.sensors[0].id, 0x0A11u);
  EXPECT_EQ(cs.scan.sensors[0].value_a, 256);
  EXPECT_EQ(cs.scan.sensors[0].value_b, 1);
  EXPECT_STREQ(cs.scan.sensors[0].name, "PT1K Soil");
  // The 32 hex digits of the coefficients make 16 codes.
  EXPECT_EQ(cs.scan.sensors[0].code_count, 16);
  EXPECT_EQ(cs.scan.sensors[1].value_b, -1);

  scan_reset(cs.scan);
  b = rig.run({"a cs"});
  ASSERT_EQ(b.result, 1);
  feed(b.lines);
  feed(rig.idle(1500));
  EXPECT_EQ(cs.scan.scan_state.load(), 1) << cs.scan.scan_error;
  EXPECT_EQ(cs.scan.records_total, 2);
  // The last of the eight id numbers, so the whole id came through.
  EXPECT_EQ(cs.scan.records[0].values[7], 7);
  EXPECT_EQ(cs.scan.records[0].i_value, 5);
  EXPECT_EQ(cs.scan.records[1].t_value, -150);

  // A position written into a 1-wire sensor shows in the next scan.
  ASSERT_EQ(rig.run({"a cw1,7"}).result, 1);
  rig.idle(500);
  scan_reset(cs.scan);
  b = rig.run({"a cs"});
  feed(b.lines);
  feed(rig.idle(1500));
  // The sensor number in the command counts from 0: "cw1,7" changes the second sensor, which had
  // position -1 in the scan before.
  EXPECT_EQ(cs.scan.records[1].i_value, 7);
}

TEST(RadioOperations, TextTooLongForOneFrameTimesOut) {
  RadioRig rig(world_json({logger_json(SN)}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  // 132 characters still go out and 140 do not; the exact limit between them is not tested here.
  EXPECT_EQ(rig.run({"a " + std::string(132, 'x')}).result, 1);
  // Nothing is sent, so no late reply can come: it ends at once, as a wait that ran out.
  Batch b = rig.run({"a " + std::string(140, 'x')});
  EXPECT_EQ(b.result, -7);
  // Exactly one send error shows that the failed send is not repeated.
  EXPECT_EQ(b.count_prefix("$E qlx_pcom_send "), 1);
  EXPECT_TRUE(b.has("$I Command Timeout (17)"));
}

TEST(RadioOperations, NetChangeDuringAParameterWriteMovesTheTarget) {
  RadioRig rig(world_json({logger_json(SN)}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  std::vector<uint8_t> image;
  rig.with_logger(SN, [&](sim::SimLogger& l) { image = l.image(); });
  // Bytes 128 to 255 of the image belong at address 2176, since the image starts at 2048.
  std::vector<uint8_t> block(image.begin() + 128, image.begin() + 256);
  // Byte 9 of this block holds the net, so this one byte moves the logger from net 1 to net 2.
  block[9] = 0x02;
  Batch b = rig.run({"r1", binary_frame('W', 2176, block), "r"});
  ASSERT_EQ(b.result, 1) << (b.lines.size() > 2 ? b.lines[2] : "");
  EXPECT_TRUE(b.has("$I Change Net from 01/#0A0001 to 02/#0A0001"));
  uint8_t net = 0;
  std::vector<uint8_t> now;
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    net = l.net();
    now = l.image();
  });
  EXPECT_EQ(net, 2);
  // Comparing the full block shows that the other parameters arrived unchanged beside the new net.
  EXPECT_EQ(std::vector<uint8_t>(now.begin() + 128, now.begin() + 256), block);
  // The driver's own target has moved too, which is why the request below needs no new selection.
  EXPECT_EQ(iface(0).net, 2);
  // The device is reached on its new net.
  EXPECT_EQ(rig.run({"i"}).result, 1);
}

TEST(RadioOperations, SerialChangeInTheBootLoaderAndItsRefusalForFlashChunks) {
  RadioRig rig(world_json({logger_json(SN)}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  std::vector<uint8_t> image;
  rig.with_logger(SN, [&](sim::SimLogger& l) { image = l.image(); });
  std::vector<uint8_t> first(image.begin(), image.begin() + 128);

  // A flash chunk may not change the serial.
  std::vector<uint8_t> other = first;
  // The serial is the first four bytes of the image, high byte first.
  put_u32_be(other.data(), 0x0A0009);
  Batch refused = rig.run({binary_frame('P', 2048, other)});
  EXPECT_EQ(refused.result, -99);
  // $0800 is 2048, the address of the refused chunk. The same bytes are accepted further down when
  // sent as a 'W' parameter chunk.
  EXPECT_TRUE(refused.has("$E CPU Flash Write at Adr. $0800"));

  // An odd-length parameter chunk is refused before anything is sent.
  Batch odd = rig.run({binary_frame('W', 2050, std::vector<uint8_t>(3, 0))});
  EXPECT_EQ(odd.result, -99);
  // So is one whose end lies past the largest address a frame can name.
  Batch top = rig.run({binary_frame('P', 0x7FFFFFFC, std::vector<uint8_t>(8, 0))});
  // 0x7FFFFFFC plus 8 is 0x80000004, beyond 0x7FFFFFFF. The start address alone would still be in
  // range, so the check has to cover the end.
  EXPECT_EQ(top.result, -99);

  // 0xFFFFFF keeps the serial: no change report.
  std::vector<uint8_t> keep = first;
  put_u32_be(keep.data(), 0xFFFFFF);
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch kept = rig.run({"r1", binary_frame('W', 2048, keep)});
  EXPECT_EQ(kept.result, 1);
  EXPECT_EQ(kept.count_prefix("$I Change Net/Serno"), 1);  // net 01 -> FF

  // No "r1" is needed here: the batch before entered the boot loader and did not leave it. The net
  // already reads FF because of that batch's write.
  Batch changed = rig.run({binary_frame('W', 2048, other), "r"});
  ASSERT_EQ(changed.result, 1);
  EXPECT_TRUE(changed.has("$I Change Net/Serno from FF/#0A0001 to FF/#0A0009"));
  uint32_t serial = 0;
  // The simulated logger is looked up by its new serial, so finding it there is already part of
  // the check.
  rig.with_logger(0x0A0009, [&](sim::SimLogger& l) { serial = l.serial(); });
  EXPECT_EQ(serial, 0x0A0009u);
  ASSERT_EQ(rig.select(0x0A0009, 1).result, 1);
  EXPECT_EQ(rig.run({"i"}).result, 1);
}

TEST(RadioOperations, ParameterUpdateChangesTheCookieAndTheRecording) {
  // Live recording is switched on so that the logger has a recording in which to mark the change.
  RadioRig rig(world_json({logger_json(SN, {{"record_live", true}, {"period_2sec", 5}})}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  std::vector<uint8_t> image;
  uint32_t old_cookie = 0;
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    image = l.image();
    old_cookie = l.cookie();
  });
  std::vector<uint8_t> block(image.begin() + 128, image.begin() + 256);
  // The cookie is the first four bytes of this block, high byte first. Adding 100 makes sure that
  // it differs from the old one.
  put_u32_be(block.data(), old_cookie + 100);
  Batch b = rig.run({"e1 1 1", binary_frame('P', 2176, block), "p"});
  ASSERT_EQ(b.result, 1);
  uint32_t cookie = 0;
  std::vector<uint8_t> tail;
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    cookie = l.cookie();
    std::vector<uint8_t> s = l.memory().stored();
    // The mark is expected near the end of the recording, so at most the last 40 bytes are kept;
    // the minimum covers a shorter recording.
    tail.assign(s.end() - std::min<long>(long(s.size()), 40), s.end());
  });
  EXPECT_EQ(cookie, old_cookie + 100);
  // The recording marks the new parameter set.
  bool new_par = false;
  // The mark is two adjacent bytes, the escape and the escaped token. Writing the bound as i + 1
  // keeps an empty tail from wrapping the unsigned size around.
  for (size_t i = 0; i + 1 < tail.size(); ++i)
    new_par |=
        tail[i] == readout::ESC && tail[i + 1] == readout::token_escape(readout::TOK_NEW_PAR);
  EXPECT_TRUE(new_par);
}

}  // namespace
}  // namespace qlx::test
