// What the conversion writes: columns, time stamps, formatting, housekeeping lines, parameter
// sets, live frames and remote-logger sub-files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/core/time98.h"
#include "common/formats/readout_decoder.h"
#include "sim/stream/recording_writer.h"
#include "tests/fixtures/par_image_maker.h"
#include "tests/unit/formats/formats_harness.h"

namespace qlx {
namespace {

using namespace readout;
using Lines = std::vector<std::string>;
using sim::HkRecord;
using sim::RecordingWriter;
using test::convert_bytes;
using test::ConvRun;
using test::TempHome;

// Builds recordings with the simulator's writer, converts them, and compares the text that comes
// out. Values belong to one reading until a slot repeats or a token closes it, and housekeeping
// values such as clock, period and parameter cookie apply to the reading they arrive in, even when
// they follow its channel values. The decoder state passed in supplies the device type and battery
// coefficients, which change how the same bytes are shown. The last test runs whole generated
// recordings through the same path and checks the numbering of the readings.
struct Stream {
  std::vector<uint8_t> bytes;
  // The writer is built on the byte vector, and members are initialised in the order they are
  // declared, so `bytes` has to stay above it.
  RecordingWriter w{bytes};
  // The read-out token has to come first; values in front of it would be reported as an error and
  // skipped.
  Stream() { w.event(TOK_READOUT); }
};

// Logger times count units of 2 seconds, the formatter takes seconds, hence the doubling.
std::string time_text(uint32_t t2) {
  char b[24];
  time98_format(t2 * 2, b, 0);
  return b;
}

// The comma is taken by the decimals in this mode, so the columns are separated by semicolons, in
// the heading as well.
TEST(ReadoutOutput, DecimalCommaAndSeparator) {
  TempHome home;
  Stream s;
  s.w.value_f32(0, 23.5f);
  s.w.value_i16(1, 7);
  ConvRun r = convert_bytes(home, s.bytes, DEC_DECIMAL_COMMA);
  EXPECT_EQ(r.data(), (Lines{"1;*;23,5;7"}));
  EXPECT_EQ(r.body()[1], "NO;TIME;#1((unk.));#2((unk.))");
}

// A reading before the first clock value has no time and shows a star. Then the clock sets the
// time and the period carries it on: 30 units are 60 s, so readings 2, 3 and 4 stand at t, t + 30
// and t + 60. A clock value that agrees with this is silent, one that does not gives a new time
// line and moves the reading.
TEST(ReadoutOutput, TimesFollowClockAndPeriod) {
  TempHome home;
  Stream s;
  s.w.value_f32(0, 1.0f);  // before any clock reading
  uint32_t t = 400000000;
  s.w.value_f32(0, 2.0f);
  s.w.value_i32(SLOT_HK_RTC, t);
  s.w.value_i16(SLOT_HK_PERIOD, 30);
  s.w.value_f32(0, 3.0f);
  s.w.value_f32(0, 4.0f);
  s.w.value_i32(SLOT_HK_RTC, t + 60);  // as predicted: no time line
  s.w.value_f32(0, 5.0f);
  s.w.value_i32(SLOT_HK_RTC, t + 1000);  // a jump
  ConvRun r = convert_bytes(home, s.bytes);
  EXPECT_EQ(r.body(), (Lines{"<READOUT>", "NO,TIME,#1((unk.))", "1,*,1", "<PERIOD: 60 sec>",
                             "<TIME: " + time_text(t) + ">", "2," + time_text(t) + ",2",
                             "3," + time_text(t + 30) + ",3", "4," + time_text(t + 60) + ",4",
                             "<TIME: " + time_text(t + 1000) + ">",
                             "5," + time_text(t + 1000) + ",5", "<INFO: Decode OK, 5 Lines>"}));
  // Simple CSV leaves out the read-out and time lines and the final OK
  ConvRun simple = convert_bytes(home, s.bytes, DEC_SIMPLE_CSV);
  EXPECT_EQ(simple.body(),
            (Lines{"NO,TIME,#1((unk.))", "1,*,1", "<PERIOD: 60 sec>", "2," + time_text(t) + ",2",
                   "3," + time_text(t + 30) + ",3", "4," + time_text(t + 60) + ",4",
                   "5," + time_text(t + 1000) + ",5"}));
}

// A clock value dates the reading it arrives in. With no period there is nothing to add for the
// next one, so its time is unknown again.
TEST(ReadoutOutput, NoPeriodMeansTimeUnknownAfterUse) {
  TempHome home;
  Stream s;
  s.w.value_f32(0, 1.0f);
  s.w.value_i32(SLOT_HK_RTC, 1000);
  s.w.value_f32(0, 2.0f);
  ConvRun r = convert_bytes(home, s.bytes);
  EXPECT_EQ(r.data(), (Lines{"1," + time_text(1000) + ",1", "2,*,2"}));
}

TEST(ReadoutOutput, EmptyFieldsForMissingColumnsNoTrailingOnes) {
  TempHome home;
  Stream s;
  s.w.value_i16(2, 3);  // channel 3 without channel 2
  s.w.token(TOK_FILLER);
  s.w.value_i16(0, 1);
  s.w.value_i16(0, 1);
  s.w.value_i16(1, 2);
  s.w.value_i16(3, 4);
  s.w.value_i16(0, 1);  // only channel 1: the others are not written at all
  ConvRun r = convert_bytes(home, s.bytes);
  // The heading already names channel 4, which first appears in the third reading, so the columns
  // are known before the first data line is written.
  EXPECT_EQ(r.body()[1], "NO,TIME,#1((unk.)),#2((unk.)),#3((unk.)),#4((unk.))");
  EXPECT_EQ(r.data(), (Lines{"1,*,,,3", "2,*,1", "3,*,1,2,,4", "4,*,1"}));
}

TEST(ReadoutOutput, ValueFormats) {
  struct Case {
    const char* what;
    void (*write)(RecordingWriter&);
    const char* column;
    const char* text;
  };
  const Case cases[] = {
      {"float error marker", [](RecordingWriter& w) { w.value_f32_bits(0, 0xFD0000FB); },
       "#1((unk.))", "(NoSensor)"},
      {"16-bit error code", [](RecordingWriter& w) { w.error_value(0, 253, 221); }, "#1((unk.))",
       "(NoReply)"},
      {"unknown error code", [](RecordingWriter& w) { w.value_f32_bits(0, 0xFD001234); },
       "#1((unk.))", "(Err_4660)"},
      {"NaN marker", [](RecordingWriter& w) { w.value_f32_bits(0, 0x7F800000); }, "#1((unk.))",
       "(NaN)"},
      {"denormal", [](RecordingWriter& w) { w.value_f32_bits(0, 1); }, "#1((unk.))", "0"},
      {"HK-TEMP", [](RecordingWriter& w) { w.value_i16(SLOT_HK_TEMP, -1234); }, "HK-TEMP(oC)",
       "-12.34"},
      {"HK-BAT", [](RecordingWriter& w) { w.value_i16(SLOT_HK_BAT, 3612); }, "HK-BAT(V)", "3.612"},
      {"HK-SNO", [](RecordingWriter& w) { w.value_i32(SLOT_HK_SNO, 0xABC); }, "HK-SNO(SNO)",
       "$000ABC"},
      {"HK-NET", [](RecordingWriter& w) { w.value_i16(SLOT_HK_NET, 0x2F); }, "HK-NET(Net)", "$2F"},
      {"HK-TYP_SW", [](RecordingWriter& w) { w.value_i16(SLOT_HK_TYP_SW, (221 << 8) | 0x31); },
       "HK-TYP_SW(Type_Ver)", "V3.1 (Type 221)"},
      {"HK-RTC-DEVICE", [](RecordingWriter& w) { w.value_i32(SLOT_HK_RTC_DEVICE, 34084800); },
       "HK-RTC-DEVICE(DateTime)", "29.02.2000 00:00:00"},
      {"HK-MAX_MEM", [](RecordingWriter& w) { w.value_i32(SLOT_HK_MAX_MEM, 0xFFFFFFFF); },
       "HK-MAX_MEM(Bytes)", "-1"},
      {"HK-GPS_LAT", [](RecordingWriter& w) { w.value_f32(SLOT_HK_GPS_LAT, 48.137154f); },
       "HK-GPS_LAT(Lat)", "48.1372"},
      {"HK-WAKE", [](RecordingWriter& w) { w.value_i16(SLOT_HK_WAKE, 45); }, "HK-WAKE(sec)", "90"},
  };
  TempHome home;
  for (const Case& c : cases) {
    Stream s;
    c.write(s.w);
    ConvRun r = convert_bytes(home, s.bytes);
    ASSERT_GE(r.body().size(), 3u) << c.what;
    // A stream with a single value has a single column, so the heading and the data line can be
    // compared whole.
    EXPECT_EQ(r.body()[1], std::string("NO,TIME,") + c.column) << c.what;
    EXPECT_EQ(r.data(), Lines{std::string("1,*,") + c.text}) << c.what;
  }
}

TEST(ReadoutOutput, SixteenBitChannelsOfNewerLoggersAreHundredths) {
  TempHome home;
  Stream s;
  // -0.05 checks that the minus sign survives when the part before the point is 0.
  float v[2] = {23.45f, -0.05f};
  s.w.reading(v, 221);
  ParState ps;
  // The stream does not tell the decoder how to scale 16-bit channels. The type in the state does,
  // and it must be the one the writer was given.
  ps.d_node.os.device_typ = 221;
  ConvRun r = convert_bytes(home, s.bytes, 0, &ps);
  EXPECT_EQ(r.data(), (Lines{"1,*,23.45,-0.05"}));
  ConvRun comma = convert_bytes(home, s.bytes, DEC_DECIMAL_COMMA, &ps);
  EXPECT_EQ(comma.data(), (Lines{"1;*;23,45;-0,05"}));
}

TEST(ReadoutOutput, HousekeepingLines) {
  TempHome home;
  Stream s;
  s.w.value_f32(0, 1.0f);
  s.w.value_i16(SLOT_HK_CODE, 2049);
  s.w.value_i16(SLOT_HK_BATUSED, 125);
  s.w.value_i16(SLOT_HK_BAT, 3300);
  s.w.value_f32(0, 2.0f);
  s.w.value_i16(SLOT_HK_CODE, 2100);
  s.w.value_i16(SLOT_HK_BATUSED, 130);
  s.w.value_i16(SLOT_HK_BAT, 3700);
  // It belongs to no reading with channel values, so its line comes last and no third data line is
  // written.
  s.w.value_i16(SLOT_HK_CODE, 100);  // closes the second reading
  ParState ps;
  ps.d_node.os.koeffs[11] = 3.0;
  ps.d_node.os.koeffs[12] = 3.6;
  ConvRun r = convert_bytes(home, s.bytes, 0, &ps);
  EXPECT_EQ(r.body(),
            (Lines{"<READOUT>", "<HK-INFO: 'No Reply from Modem'>", "<HK-BATUSED: 12.5 % (CALC)>",
                   "<HK-BATUSED: 50.0 % (MEAS)>", "NO,TIME,#1((unk.)),HK-BAT(V)", "1,*,1,3.300",
                   "<HK-INFO: 'Modem/Server Error: 52'>", "<HK-BATUSED: 13.0 % (CALC)>",
                   "<HK-BATUSED: 0.0 % (MEAS)>", "2,*,2,3.700", "<HK-INFO: 'Error:Err_100'>",
                   "<INFO: Decode OK, 2 Lines>"}));
  // Simple CSV: each battery line only once
  ConvRun simple = convert_bytes(home, s.bytes, DEC_SIMPLE_CSV, &ps);
  int calc = 0, meas = 0;
  for (const std::string& l : simple.csv) {
    // The comparison adds 1 for a line that contains the text and 0 otherwise.
    calc += l.find("(CALC)") != std::string::npos;
    meas += l.find("(MEAS)") != std::string::npos;
  }
  EXPECT_EQ(calc, 1);
  EXPECT_EQ(meas, 1);
  // Unusable battery coefficients: no measured line
  ps.d_node.os.koeffs[11] = 3.6;
  ConvRun none = convert_bytes(home, s.bytes, 0, &ps);
  for (const std::string& l : none.csv) EXPECT_EQ(l.find("(MEAS)"), std::string::npos) << l;
}

// The cookie in a reading names the parameter set it was measured with. A set that is found gives
// the column its unit, an unchanged cookie adds no line, and a missing set is reported, after
// which a new heading falls back to the unknown unit.
TEST(ReadoutOutput, ParameterSetOfTheReadings) {
  TempHome home;
  fixture::ParImageSpec sp = fixture::par_spec_with_channels(2);
  sp.cookie = 0x20000000;
  std::string par = test::install_par_file(home, fixture::make_par_image(sp));
  Stream s;
  s.w.value_f32(0, 1.0f);
  s.w.value_i32(SLOT_HK_COOKIE, 0x20000000);
  s.w.value_f32(0, 2.0f);
  s.w.value_i32(SLOT_HK_COOKIE, 0x20000000);  // the same set: nothing new
  s.w.value_f32(0, 3.0f);
  s.w.value_i32(SLOT_HK_COOKIE, 0x21000000);  // missing
  ParState ps;
  ConvRun r = convert_bytes(home, s.bytes, 0, &ps);
  std::string missing = home.data + "/123456/par/123456_20150112005744.qlp";
  char stamp[24];
  // The cookie is a time in seconds, not in 2 s units, and the file name contains it as a
  // formatted stamp.
  time98_format(0x21000000, stamp, 3);
  missing = home.data + "/123456/par/123456_" + stamp + ".qlp";
  EXPECT_EQ(r.body(),
            (Lines{"<READOUT>", "<PARAMETER_SET: " + par + ">", "NO,TIME,#1(oC@100)", "1,*,1",
                   "2,*,2", "<ERROR: PARAMETER SET NOT FOUND(1): " + missing + " (Line 2)>",
                   "NO,TIME,#1((unk.))", "3,*,3", "<INFO: Decode OK, 3 Lines>"}));
  EXPECT_EQ(r.log.front(), "<ERROR: PARAMETER SET NOT FOUND(1): " + missing + " (Line 2)>");
  // For the missing set a command file is left in the logger's folder, holding the wanted cookie
  // with the high byte first.
  std::vector<uint8_t> req = test::read_bytes(home.data + "/123456/par/123456_getcurpar.cmd");
  EXPECT_EQ(req, (std::vector<uint8_t>{0x21, 0, 0, 0}));
  // The state started without a serial number; it has been taken from the name of the converted
  // file.
  EXPECT_EQ(ps.expected_sno, 0x123456u);
}

// A live frame is listed between its own start and end lines under the number of the current
// reading, and does not open a new one: the value after it is reading 2. The size is 5 + 5 + 5 + 3
// + 3 + 1 = 22 bytes.
TEST(ReadoutOutput, LiveFrame) {
  TempHome home;
  Stream s;
  s.w.value_f32(0, 1.0f);
  std::vector<uint8_t> f;
  RecordingWriter::frame_f32(f, 0, 21.5f);
  f.insert(f.end(), {0x05, 0x80, 0x00, 0x00, 0x00});  // slot 5: no value
  RecordingWriter::frame_i32(f, SLOT_HK_RTC, 1000);
  RecordingWriter::frame_i16(f, SLOT_HK_BAT, 3500);
  // The slot occurs twice in the frame. The first value, 3.500 V, is kept and the second is
  // reported instead of listed.
  RecordingWriter::frame_i16(f, SLOT_HK_BAT, 3501);
  // A tag without its two data bytes gives the -2 line after the frame, yet the entries before it
  // are still listed.
  f.push_back(0xC0);  // cut entry
  s.w.live_frame(f);
  s.w.value_f32(0, 2.0f);
  ConvRun r = convert_bytes(home, s.bytes);
  EXPECT_EQ(r.body(),
            (Lines{"<READOUT>", "NO,TIME,#1((unk.))", "1,*,1", "<ERROR: Channel 155: double value>",
                   "<LIVE FRAME START(22 Bytes)>", "1,#1 21.5 (unk.)", "1,#6 (EndOfFile) (unk.)",
                   "1,HK-RTC " + time_text(1000), "1,HK-BAT 3.500 V", "<LIVE FRAME END>",
                   "<ERROR: Error (BIN-Data) -2 in :DATA>", "2,*,2",
                   "<ERROR: 1 Errors/Problems found>", "<INFO: Decode OK, 2 Lines>"}));
}

// The bytes of another logger are copied to a file under that logger's serial number and do not
// mix with the readings of this one. The file name takes its date part from the main file.
TEST(ReadoutOutput, RemoteLoggerSubFile) {
  TempHome home;
  Stream s;
  s.w.value_f32(0, 1.0f);
  std::vector<uint8_t> remote;
  RecordingWriter rw(remote);
  rw.event(TOK_READOUT);
  // These values stay below 200 and take one byte each, while each 254 after them is escaped and
  // takes two. That gives 2 + 297 + 6 = 305 bytes, the size named in the output line.
  for (int i = 0; i < 297; ++i) rw.symbol(uint8_t(i % 200));
  for (int i = 0; i < 3; ++i) rw.symbol(254);
  ASSERT_EQ(remote.size(), 2u + 297 + 6);
  s.w.remote_logger(0x00ABCD, 0xC4, remote, true, 77);
  s.w.own_logger_header();
  s.w.value_f32(0, 2.0f);
  ConvRun r = convert_bytes(home, s.bytes);
  std::string sub = home.data + "/00ABCD/raw/00ABCD_20240101_0.qlb";
  Lines body = r.body();
  ASSERT_GE(body.size(), 6u);
  EXPECT_EQ(body[3], "<REMOTE LOGGER(8): SIGNAL:196 SNO:#00ABCD REMOTEFILE '" + sub +
                         "' (305 Bytes) ADR:77>");
  EXPECT_EQ(body[4], "<MAIN LOGGER(0):>");
  // The escapes must still be in the copy, or it could not be converted as a read-out later.
  EXPECT_EQ(test::read_bytes(sub), remote);  // the sub-file is a readout stream itself
  EXPECT_EQ(r.data(), (Lines{"1,*,1", "2,*,2"}));
}

TEST(ReadoutOutput, RemoteSubFileOfANameWithoutUnderscore) {
  TempHome home;
  Stream s;
  std::vector<uint8_t> remote = {0xFE, 0x03, 0xC0, 0x80, 0x01};
  s.w.remote_logger(0x00ABCD, 0x10, remote);
  ConvRun r = convert_bytes(home, s.bytes, 0, nullptr, "..readout.qlb");
  // With no underscore to split at, the whole name without its extension takes the place of the
  // date part, dots included.
  EXPECT_TRUE(test::file_exists(home.data + "/00ABCD/raw/00ABCD_..readout_0.qlb"));
  for (const auto& e : std::filesystem::directory_iterator(home.data + "/00ABCD/raw"))
    EXPECT_EQ(e.path().parent_path().string(), home.data + "/00ABCD/raw");
}

// Mixes housekeeping, messages, live frames, remote blocks and error values in one long stream,
// for two device types. None of it may trigger a token error.
TEST(ReadoutOutput, GeneratedRecordingConvertsWithoutErrors) {
  TempHome home;
  for (uint32_t typ : {200u, 221u}) {
    sim::RecordingConfig cfg;
    cfg.device_typ = typ;
    cfg.target_bytes = 20000;
    cfg.hk_every = 5;
    cfg.message_every = 3;
    cfg.live_frame_every = 4;
    cfg.remote_every = 5;
    cfg.error_every = 11;
    ParState ps;
    // The decoder needs the type the recording was generated for, since it decides how 16-bit
    // channels are read.
    ps.d_node.os.device_typ = typ;
    ConvRun r = convert_bytes(home, sim::generate_recording(cfg), 0, &ps);
    EXPECT_EQ(r.result, 0) << typ;
    for (const std::string& l : r.csv) EXPECT_EQ(l.find("Token"), std::string::npos) << l;
    Lines d;
    for (const std::string& l : r.data()) {
      size_t c = l.find(',');
      // Live lines also start with a number and a comma, but go on with # or a name such as
      // HK-RTC. Readings go on with a star or the first digit of a date.
      if (l[c + 1] == '*' || (l[c + 1] >= '0' && l[c + 1] <= '9')) d.push_back(l);  // not live
    }
    // Makes sure there are readings to look at; the loop below then checks that their numbers run
    // from 1 without a gap.
    ASSERT_GT(d.size(), 100u) << typ;
    // Every data line has its number, a time and values
    for (size_t i = 0; i < d.size(); ++i)
      EXPECT_EQ(d[i].rfind(std::to_string(i + 1) + ",", 0), 0u) << d[i];
  }
}

}  // namespace
}  // namespace qlx
