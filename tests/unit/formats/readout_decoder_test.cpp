// The stream layer of the decoder: symbols, value tags, tokens, errors and skip mode, shown by
// the lines a conversion writes.
#include "common/formats/readout_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/unit/formats/formats_harness.h"

namespace qlx {
namespace {

using Lines = std::vector<std::string>;
using test::convert_bytes;
using test::ConvRun;
using test::TempHome;

// Feeds short hand-written byte streams to the decoder and compares the CSV and log lines that
// come out. A stream starts with the read-out token, followed by tagged values and further tokens;
// the byte 0xFE introduces a token or an escaped data byte. After a damaged spot the decoder skips
// ahead to the next token and goes on, and the tests fix the positions, the skipped byte counts
// and the final error count. Other tests cover the header, the byte limit, the result codes of
// files that cannot be opened, and the choice of conversion by file type.
struct StreamCase {
  const char* what;
  std::vector<uint8_t> bytes;
  Lines body;  // CSV lines after the four header lines
  // Negative for a failed conversion: a stream without a single value gives -17.
  int result = 0;
};

// The tag byte holds the slot and the kind of value: 0x00 is a float in slot 0, 0xC0 a 16-bit
// value in slot 0, 0x81 a 32-bit value in slot 1. Values are sent high byte first. A 16-bit value
// has 0x8000 added, so 0x80 0x64 is 100. In data, 0xFE 0x00 stands for 254 and 0xFE 0x01 for 255:
// the pairs of the escaped case give 0xFEFF, which is 65279 - 32768 = 32511.
TEST(ReadoutStream, Table) {
  // Positions count from 1, and a skip runs from the first bad byte up to the next valid token. In
  // the ESC ESC case the second 0xFE is byte 7, and bytes 6 to 10 are dropped, so the value 2 is
  // lost and 3 becomes the second reading. Unknown tokens are reported with 254 added: 0x50
  // appears as 334. A value cut by a token is no error; it is written as (EndOfFile).
  const StreamCase cases[] = {
      {"float value",
       {0xFE, 0x03, 0x00, 0x41, 0xC8, 0x00, 0x00},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,25", "<INFO: Decode OK, 1 Lines>"}},
      {"16-bit value, offset binary",
       {0xFE, 0x03, 0xC0, 0x80, 0x64},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,100", "<INFO: Decode OK, 1 Lines>"}},
      {"32-bit value, signed",
       {0xFE, 0x03, 0x81, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x00},
       {"<READOUT>", "NO,TIME,#2((unk.))", "1,*,-2", "<INFO: Decode OK, 1 Lines>"}},
      {"escaped data bytes 254 and 255",
       {0xFE, 0x03, 0xC1, 0xFE, 0x00, 0xFE, 0x01},
       {"<READOUT>", "NO,TIME,#2((unk.))", "1,*,32511", "<INFO: Decode OK, 1 Lines>"}},
      {"a repeated slot closes the reading",
       {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xC0, 0x80, 0x02},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,1", "2,*,2", "<INFO: Decode OK, 2 Lines>"}},
      {"data before the first token",
       {0x41, 0x42, 0xFE, 0x03, 0xC0, 0x80, 0x01},
       {"<ERROR: Token $41/65 at Pos. 1>", "<READOUT>", "<INFO: 2 Bytes skipped to Pos. 2>",
        "NO,TIME,#1((unk.))", "1,*,1", "<ERROR: 1 Errors/Problems found>",
        "<INFO: Decode OK, 1 Lines>"}},
      {"ESC ESC",
       {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xFE, 0xFE, 0xC0, 0x80, 0x02, 0xFE, 0x02, 0xC0, 0x80, 0x03},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,1", "<ERROR: Token $fe/254 at Pos. 7>",
        "<INFO: 5 Bytes skipped to Pos. 10>", "2,*,3", "<ERROR: 1 Errors/Problems found>",
        "<INFO: Decode OK, 2 Lines>"}},
      {"erased memory",
       {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xFF, 0xFF, 0xC0, 0x80, 0x02, 0xFE, 0x05, 0xC0, 0x80, 0x03},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,1", "<ERROR: Token $ff/255 at Pos. 6>",
        "<MEMORY CLEAR>", "<INFO: 5 Bytes skipped to Pos. 10>", "2,*,3",
        "<ERROR: 1 Errors/Problems found>", "<INFO: Decode OK, 2 Lines>"}},
      {"ESC 0xFF",
       {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xFE, 0xFF},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,1", "<ERROR: Token $ff/255 at Pos. 7>",
        "<ERROR: 1 Errors/Problems found>", "<INFO: Decode OK, 1 Lines>"}},
      {"unknown token",
       {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xFE, 0x50, 0x11, 0xFE, 0x04, 0xC0, 0x80, 0x02},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,1", "<ERROR: ESC_x Token $14e/334 at Pos. 7>",
        "<NEW PAR>", "<INFO: 3 Bytes skipped to Pos. 8>", "2,*,2",
        "<ERROR: 1 Errors/Problems found>", "<INFO: Decode OK, 2 Lines>"}},
      {"event tokens",
       {0xFE, 0x03, 0xFE, 0x02, 0xFE, 0x04, 0xFE, 0x05, 0xFE, 0x06, 0xFE, 0x07, 0xFE, 0x08, 0xC0,
        0x80, 0x01},
       {"<READOUT>", "<NEW PAR>", "<MEMORY CLEAR>", "<FIRMWARE RESET>", "<SD CARD BLOCK>",
        "<PROFILE>", "NO,TIME,#1((unk.))", "1,*,1", "<INFO: Decode OK, 1 Lines>"}},
      {"text message",
       {0xFE, 0x03, 0xFE, 0x84, 0x04, 'H', 0x07, 'i', '!', 0xC0, 0x80, 0x01},
       {"<READOUT>", "<MSG:'H_i!'>", "NO,TIME,#1((unk.))", "1,*,1", "<INFO: Decode OK, 1 Lines>"}},
      {"message cut by a token",
       {0xFE, 0x03, 0xFE, 0x84, 0x05, 'a', 'b', 0xFE, 0x04, 0xC0, 0x80, 0x01},
       {"<READOUT>", "<ERROR: Token $182/386 at Pos. 9>", "<NEW PAR>",
        "<INFO: 5 Bytes skipped to Pos. 7>", "NO,TIME,#1((unk.))", "1,*,1",
        "<ERROR: 1 Errors/Problems found>", "<INFO: Decode OK, 1 Lines>"}},
      {"float cut by a token: the value is missing",
       {0xFE, 0x03, 0x00, 0x41, 0xC8, 0xFE, 0x04, 0xC0, 0x80, 0x01},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,(EndOfFile)", "<NEW PAR>", "2,*,1",
        "<INFO: Decode OK, 2 Lines>"}},
      {"only the read-out token",
       {0xFE, 0x03},
       {"<READOUT>", "<ERROR: No Data! (P2)>", "<ERROR: Decode failed (Code -17) (P2)>"},
       -17},
      {"lone ESC at the end",
       {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xFE},
       {"<READOUT>", "NO,TIME,#1((unk.))", "1,*,1", "<INFO: Decode OK, 1 Lines>"}},
  };
  TempHome home;
  for (const StreamCase& c : cases) {
    ConvRun r = convert_bytes(home, c.bytes);
    EXPECT_EQ(r.result, c.result) << c.what;
    // The body leaves out the four header lines, which contain the time and the folder and are
    // tested below.
    EXPECT_EQ(r.body(), c.body) << c.what;
  }
}

TEST(ReadoutStream, HeaderLinesAndLog) {
  TempHome home;
  // The sixth byte is erased memory, so the run has one error and both summary lines appear.
  ConvRun r = convert_bytes(home, {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xFF});
  ASSERT_GE(r.csv.size(), 4u);
  // A search that may match only at position 0 is a test for the beginning of the line. The time
  // after it changes from run to run, so just its length is checked below.
  EXPECT_EQ(r.csv[0].rfind("<QLX 'QLX-SHELL V3.99' (Apr  4 2018) NOW(UTC):", 0), 0u);
  EXPECT_EQ(r.csv[0].size(),
            std::string("<QLX 'QLX-SHELL V3.99' (Apr  4 2018) NOW(UTC):").size() + 20);
  EXPECT_EQ(r.csv[1], "<FILE: " + home.dir + "/123456_20240101.qlb>");
  EXPECT_EQ(r.csv[2], "<LOGGER: $123456>");
  EXPECT_EQ(r.csv[3], "<FILESIZE: 6 Bytes>");
  // Only the levels -2 and -1 go into the log.
  EXPECT_EQ(r.log, (Lines{"<ERROR: 1 Errors/Problems found>", "<INFO: Decode OK, 1 Lines>"}));
}

// The caller states 100 bytes but the file has 8. The header repeats the stated size, both
// readings are still written, and the failure line names the position reached out of the stated
// size.
TEST(ReadoutStream, UnexpectedEndOfFile) {
  TempHome home;
  std::string p = home.write("123456_x.qlb", {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xC0, 0x80, 0x02});
  ParState ps;
  ps.expected_sno = 0x123456;
  Decoder dec(ps);
  EXPECT_EQ(dec.readout_convert(p.c_str(), 0, 100), -6);
  std::string csv = dec.csv_path();
  // The output is closed before it is read back, so that the lines still in the buffer are in the
  // file.
  dec.conv_close();
  Lines l = test::read_lines(csv);
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[3], "<FILESIZE: 100 Bytes>");
  EXPECT_EQ(l[l.size() - 3], "2,*,2");
  EXPECT_EQ(l[l.size() - 2], "<ERROR: Error: Unexpected End-of-File>");
  EXPECT_EQ(l.back(), "<ERROR: Decode failed (Code -6) at Pos./Max. 8/100 Line 2 (P2)>");
}

TEST(ReadoutStream, ByteCountLimitsTheDecoding) {
  TempHome home;
  std::string p = home.write("123456_x.qlb", {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xC0, 0x80, 0x02});
  ParState ps;
  Decoder dec(ps);
  // Five bytes cover the token and the first value. The second value lies beyond the limit and is
  // neither decoded nor reported as an error.
  EXPECT_EQ(dec.readout_convert(p.c_str(), 0, 5), 0);
  std::string csv = dec.csv_path();
  dec.conv_close();
  EXPECT_EQ(test::read_lines(csv).back(), "<INFO: Decode OK, 1 Lines>");
}

// The result tells which file failed: -1 for the input, including a name without an extension, -2
// for the CSV and -3 for the log. One decoder goes through all the failures, so a failed call must
// leave it ready for the next.
TEST(ReadoutStream, OpeningFailures) {
  TempHome home;
  ParState ps;
  Decoder dec(ps);
  EXPECT_EQ(dec.readout_convert((home.dir + "/missing.qlb").c_str(), 0, -1), -1);
  std::string noext = home.write("noext", {0xFE, 0x03});
  EXPECT_EQ(dec.readout_convert(noext.c_str(), 0, -1), -1);
  // A dot in a folder name is not an extension.
  std::filesystem::create_directories(home.dir + "/a.b");
  std::string dotted = home.write("a.b/raw", {0xFE, 0x03});
  EXPECT_EQ(dec.readout_convert(dotted.c_str(), 0, -1), -1);
  std::string in = home.write("x.qlb", {0xFE, 0x03});
  std::filesystem::create_directories(home.dir + "/x.csv");  // cannot be created as a file
  EXPECT_EQ(dec.readout_convert(in.c_str(), 0, -1), -2);
  // The CSV must be creatable again, or the next call would stop at -2 and never reach the log.
  std::filesystem::remove(home.dir + "/x.csv");
  std::filesystem::create_directories(home.dir + "/x.log");
  EXPECT_EQ(dec.readout_convert(in.c_str(), 0, -1), -3);
  dec.conv_close();
}

TEST(ReadoutStream, ErrorCountIsPerConversion) {
  TempHome home;
  ParState ps;
  // Two separate faults: each 0xFF starts a skip that the following 0xFE 0x02 ends, and the value
  // at the end is read normally.
  std::vector<uint8_t> damaged = {0xFE, 0x03, 0xC0, 0x80, 0x01, 0xFF, 0xFE,
                                  0x02, 0xFF, 0xFE, 0x02, 0xC0, 0x80, 0x01};
  ConvRun a = convert_bytes(home, damaged, 0, &ps);
  // The same state is used again, so a count carried over from the first run would show here as 4.
  ConvRun b = convert_bytes(home, damaged, 0, &ps);
  EXPECT_EQ(a.log.front(), "<ERROR: 2 Errors/Problems found>");
  EXPECT_EQ(b.log.front(), "<ERROR: 2 Errors/Problems found>");
}

}  // namespace
}  // namespace qlx

namespace qlx {
namespace {

TEST(ReadoutFiles, InputOnlyAndConversionByType) {
  test::TempHome home;
  ParState ps;
  Decoder dec(ps);
  std::string in = home.write("123456_a.QLB", {0xFE, 0x03, 0xC0, 0x80, 0x01});
  // Opened like this there is only an input. The message that follows has no file to go to and
  // must not create one.
  EXPECT_EQ(dec.conv_open(in.c_str(), 0, 0), 0);
  dec.conv_message(MSG_ERROR_LOG, "nowhere");
  dec.conv_close();
  EXPECT_FALSE(test::file_exists(home.dir + "/123456_a.csv"));
  EXPECT_EQ(convert_by_type(dec, in.c_str(), DEC_SIMPLE_CSV), 0);  // the type ignores case
  // The simple form has no closing OK line, so the last line is the reading itself.
  EXPECT_EQ(test::read_lines(home.dir + "/123456_a.csv").back(), "1,*,1");
  std::string txt = home.write("123456_a.txt", {0xFE, 0x03});
  // The content starts like a valid read-out, but the file type alone decides and is refused.
  EXPECT_EQ(convert_by_type(dec, txt.c_str(), 0), -1);
}

}  // namespace
}  // namespace qlx
