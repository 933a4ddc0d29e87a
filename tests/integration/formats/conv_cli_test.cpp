// qlx_conv as a user runs it: files in, files and exit status out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/core/time98.h"
#include "common/formats/readout_tokens.h"
#include "sim/stream/recording_writer.h"
#include "tests/fixtures/par_image_maker.h"
#include "tests/integration/formats/conv_cli_fixture.h"

namespace qlx {
namespace {

using namespace readout;

// Takes clock counts of two seconds, as the stream's SLOT_HK_RTC values are here, and doubles them
// to the seconds time98_format expects: 400000000 becomes 800000000, which is 2023-05-09 06:13:20.
// The product is 32 bits wide, so counts from 0x80000000 up would wrap.
std::string t98(uint32_t t2) {
  char b[24];
  time98_format(t2 * 2, b, 0);
  return b;
}

TEST_F(ConvCli, ConvertWritesCsvAndLogBesideTheFile) {
  fixture::ParImageSpec sp = fixture::par_spec_with_channels(2);
  // The set's cookie must equal the stream's SLOT_HK_COOKIE, and the file name carries it as a
  // time stamp; that is how the conversion gets to the <PARAMETER_SET> line. Unlike the clock
  // value, the cookie goes to time98_format undoubled.
  sp.cookie = 0x20000000;
  std::vector<uint8_t> image = fixture::make_par_image(sp);
  std::filesystem::create_directories(home + "/data/123456/par");
  char stamp[24];
  time98_format(0x20000000, stamp, 3);
  std::string par = home + "/data/123456/par/123456_" + stamp + ".qlp";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // converter runs. The size is the image plus the 8 bytes that make_par_file appends.
  std::ofstream(par, std::ios::binary)
      .write(reinterpret_cast<const char*>(fixture::make_par_file(image, 0).data()),
             std::streamsize(image.size() + 8));

  std::vector<uint8_t> s;
  sim::RecordingWriter w(s);
  w.event(TOK_READOUT);
  w.value_f32(0, 21.25f);
  w.value_f32(1, 55.5f);
  w.value_i32(SLOT_HK_RTC, 400000000);
  w.value_i32(SLOT_HK_COOKIE, 0x20000000);
  // Also in two-second units: 300 gives <PERIOD: 600 sec>, and the expected rows step by 300 in
  // t98's argument.
  w.value_i16(SLOT_HK_PERIOD, 300);
  w.value_i16(SLOT_HK_BAT, 3550);
  // A second value for channel 0 starts a new row, so the three values 21.25, 21.5 and 22 make the
  // 3 lines of the summary.
  w.value_f32(0, 21.5f);
  // The bits go in unconverted because they stand for a sensor state, which the CSV shows as
  // (ShortCircuit) in place of a number.
  w.value_f32_bits(1, 0xFD0000FC);
  w.message("door open");
  w.value_f32(0, 22.0f);
  std::string qlb = put("123456_20240101120000.qlb", s);
  CliRun r = conv("convert '" + qlb + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string csv = text(dir + "/123456_20240101120000.csv");
  std::string raw = home + "/data/123456/raw/123456_20240101120000.qlb";
  size_t first = csv.find('\n');
  ASSERT_NE(first, std::string::npos);
  // The first line goes on with the current time, so just its fixed 46 characters are compared;
  // the rest of the file must match exactly.
  EXPECT_EQ(csv.substr(0, 46), "<QLX 'QLX-SHELL V3.99' (Apr  4 2018) NOW(UTC):");
  // The <FILE> line names the archived copy under the home folder, not the file given on the
  // command line.
  std::string want = "<FILE: " + raw +
                     ">\n<LOGGER: $123456>\n<FILESIZE: " + std::to_string(s.size()) +
                     " Bytes>\n"
                     "<READOUT>\n"
                     "<PARAMETER_SET: " +
                     par +
                     ">\n"
                     "<PERIOD: 600 sec>\n"
                     "<TIME: " +
                     t98(400000000) +
                     ">\n"
                     "<HK-BATUSED: 8.3 % (MEAS)>\n"
                     "NO,TIME,#1(oC@100),#2(%rH),HK-BAT(V)\n"
                     "1," +
                     t98(400000000) +
                     ",21.25,55.5,3.550\n"
                     "2," +
                     t98(400000300) +
                     ",21.5,(ShortCircuit)\n"
                     "<MSG:'door open'>\n"
                     "3," +
                     t98(400000600) +
                     ",22\n"
                     "<INFO: Decode OK, 3 Lines>\n";
  EXPECT_EQ(csv.substr(first + 1), want);
  EXPECT_EQ(text(dir + "/123456_20240101120000.log"), "<INFO: Decode OK, 3 Lines>\n");
  EXPECT_NE(r.out.find("Raw-Data to CSV"), std::string::npos);
  // Its messages ("New Logger", the log's lines) are no result: nothing on stdout.
  std::filesystem::remove_all(home);
  // With the home folder gone the logger is unknown again, which brings the "New Logger" message
  // back. The parameter set is gone too, so the checks from here on don't depend on channel names.
  std::string err;
  CliRun quiet_out = conv_split("convert '" + qlb + "'", err);
  EXPECT_EQ(quiet_out.status, 0) << err;
  EXPECT_EQ(quiet_out.out, "");
  EXPECT_NE(err.find("New Logger: '123456'"), std::string::npos) << err;

  // Decimal comma and simple CSV from the flags
  r = conv("convert -f 3 '" + qlb + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  csv = text(dir + "/123456_20240101120000.csv");
  // With a comma as decimal sign the fields are separated by semicolons. This run replaces the CSV
  // of the earlier ones.
  EXPECT_NE(csv.find("\n1;" + t98(400000000) + ";21,25;55,5;3,550\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("<READOUT>"), std::string::npos);
  EXPECT_EQ(csv.find("<TIME:"), std::string::npos);
  EXPECT_EQ(csv.find("Decode OK"), std::string::npos);
}

// A failure must show in the exit status, whereas a missing serial number is just a warning and
// leaves the status at 0.
TEST_F(ConvCli, ConvertFailuresGiveStatusAndCode) {
  CliRun r = conv("convert '" + put("123456_x.qlb", {0xFE, 0x03, 0xFE, 0x02, 0xFE, 0x02}) + "'");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("(Code -17)"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir + "/123456_x.csv"));  // what was written stays
  r = conv("convert '" + put("123456_x.txt", {0xFE, 0x03}) + "'");
  EXPECT_NE(r.status, 0);
  r = conv("convert '" + dir + "/123456_missing.qlb'");
  EXPECT_NE(r.status, 0);
  // Without a serial number in the name: logger 000000, with a warning
  std::vector<uint8_t> s = {0xFE, 0x03, 0xC0, 0x80, 0x01};
  r = conv("convert '" + put("plain.qlb", s) + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Unknown Loggers Serial No."), std::string::npos);
  // Here the CSV is expected in the archive folder of logger 000000, while a file with a serial
  // number in its name gets it beside the input.
  EXPECT_TRUE(std::filesystem::exists(home + "/data/000000/raw/plain.csv"));
}

// Converting again leaves the archived readout as it is; another readout of the same name is
// archived beside it, and its CSV names that file.
TEST_F(ConvCli, ConvertArchivesEachReadoutOnce) {
  std::vector<uint8_t> a = {0xFE, 0x03, 0xC0, 0x80, 0x01, 0x00, 0x41, 0xAA, 0x00, 0x00};
  std::vector<uint8_t> b = a;
  // Equal sizes make sure that a comparison by name and size alone would fail this test.
  b.back() = 0x01;  // the same size, another last byte
  const std::string raw = home + "/data/123456/raw/";
  std::string qlb = put("123456_r.qlb", a);
  ASSERT_EQ(conv("convert '" + qlb + "'").status, 0);
  auto stamp = std::filesystem::last_write_time(raw + "123456_r.qlb");
  CliRun again = conv("convert '" + qlb + "'");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out.find("archived already"), std::string::npos) << again.out;
  // An unchanged write time shows that the archived file was not even rewritten with the same
  // bytes.
  EXPECT_EQ(std::filesystem::last_write_time(raw + "123456_r.qlb"), stamp);
  EXPECT_FALSE(std::filesystem::exists(raw + "123456_r-2.qlb"));

  // Overwrites the input under its old name, so qlb now leads to the second readout.
  put("123456_r.qlb", b);
  CliRun other = conv("convert '" + qlb + "'");
  ASSERT_EQ(other.status, 0) << other.out;
  EXPECT_NE(other.out.find("archived already"), std::string::npos) << other.out;
  EXPECT_EQ(text(raw + "123456_r.qlb"), std::string(a.begin(), a.end()));
  EXPECT_EQ(text(raw + "123456_r-2.qlb"), std::string(b.begin(), b.end()));
  EXPECT_NE(text(dir + "/123456_r.csv").find("<FILE: " + raw + "123456_r-2.qlb>"),
            std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(raw))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();  // no part file left
}

TEST_F(ConvCli, ParameterFileToTextAndBack) {
  fixture::ParImageSpec sp = fixture::par_spec_with_channels(3);
  sp.channels[1].action = 5;
  sp.channels[1].alarm_low = -2;
  std::vector<uint8_t> image = fixture::make_par_image(sp);
  std::string qlp = put("123456_base.qlp", fixture::make_par_file(image, 0));

  CliRun info = conv("info '" + qlp + "'");
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("#123456"), std::string::npos);
  EXPECT_NE(info.out.find("'Greenhouse 3'"), std::string::npos);
  EXPECT_NE(info.out.find("10 min"), std::string::npos);
  EXPECT_NE(info.out.find("Humidity"), std::string::npos);
  EXPECT_NE(info.out.find("alarm -2 .. 31"), std::string::npos) << info.out;

  CliRun txt = conv("par2txt '" + qlp + "' -o '" + dir + "/set.txt'");
  ASSERT_EQ(txt.status, 0) << txt.out;
  std::string t = text(dir + "/set.txt");
  // The serial number's digits are read as hexadecimal: 0x123456 is 1193046 in decimal.
  EXPECT_EQ(t.rfind("+D V2.00\n1193046\t os.serno\n", 0), 0u);
  // Without -o the text goes to standard output. conv() mixes standard error in, so equality also
  // means that no message was printed.
  CliRun out = conv("par2txt '" + qlp + "'");
  EXPECT_EQ(out.out, t);

  // Edited text applied to the base: only the edited block changes, keeping the cookie.
  size_t at = t.find("Greenhouse 3\t user.loggername");
  ASSERT_NE(at, std::string::npos);
  // Replaces just the 12 characters of "Greenhouse 3"; the tab and the key after it must stay for
  // the line to be recognised.
  t.replace(at, 12, "Cold store");
  std::ofstream(dir + "/edit.txt") << t;
  CliRun back = conv("txt2par '" + dir + "/edit.txt' --base '" + qlp + "' -o '" + dir +
                     "/123456_new.qlp' --keep-cookie");
  ASSERT_EQ(back.status, 0) << back.out;
  std::string made = text(dir + "/123456_new.qlp");
  ASSERT_EQ(made.size(), image.size() + 8);
  for (size_t i = 0; i < image.size(); ++i) {
    // Bytes 152 to 171 are the logger name's field. All others must equal the base, including the
    // cookie at 128 to 131.
    if (i >= 152 && i < 172) continue;
    ASSERT_EQ(uint8_t(made[i]), image[i]) << i;
  }
  // The explicit lengths here and below keep the zero bytes in the expected strings; without them
  // each would end at its first zero.
  EXPECT_EQ(made.substr(152, 11), std::string("Cold store\0", 11));
  EXPECT_EQ(made.substr(image.size()), std::string("\x02\0\0\0\x80\0\x08\0", 8));  // mask 2

  // Without --keep-cookie the changed set becomes a new set.
  back = conv("txt2par '" + dir + "/edit.txt' --base '" + qlp + "' -o '" + dir + "/123456_n2.qlp'");
  ASSERT_EQ(back.status, 0) << back.out;
  std::string n2 = text(dir + "/123456_n2.qlp");
  // The loop above showed that made still has the base's cookie, so a difference here means a new
  // one.
  EXPECT_NE(n2.substr(128, 4), made.substr(128, 4));

  // A file of another logger is refused
  CliRun wrong = conv("info '" + put("654321_x.qlp", fixture::make_par_file(image, 0)) + "'");
  EXPECT_NE(wrong.status, 0);
}

}  // namespace
}  // namespace qlx
