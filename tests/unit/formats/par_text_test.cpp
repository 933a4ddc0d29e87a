// The parameter text: what the writer writes and what the reader accepts.
#include "common/formats/par_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/fixtures/par_image_maker.h"
#include "tests/unit/formats/formats_harness.h"

namespace qlx {
namespace {

using test::TempHome;

// The offset 1/3 has no exact form in six digits, so channel 0 shows how the text rounds floats.
// The set is made by parsing an image, which leaves device_image as a base for later builds.
ParState parsed_set(int channels, int x = 3) {
  fixture::ParImageSpec sp = fixture::par_spec_with_channels(channels);
  sp.x_count = x;
  sp.channels[0].offset = 1.0f / 3.0f;
  std::vector<uint8_t> im = fixture::make_par_image(sp);
  ParState ps;
  std::memcpy(ps.device_image, im.data(), im.size());
  ps.image_len = int(im.size());
  EXPECT_EQ(par_image_parse(ps), 0);
  return ps;
}

std::string write_text(const TempHome& home, const ParState& ps, const char* name = "p.txt") {
  std::string p = home.dir + "/" + name;
  FILE* f = std::fopen(p.c_str(), "w");
  EXPECT_EQ(par_text_write(ps, f), 0);
  // Closing flushes the text, which the callers read as soon as they have the path.
  std::fclose(f);
  return p;
}

std::string write_file(const TempHome& home, const std::string& text, const char* name = "t.txt") {
  return home.write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// The fixed positions follow from the counts: 1 version line and 8 scalars put Phys_Flexbytes at
// 9, 20 + 12 bytes put koeffs at 41, and 16 floats and visbits put the cookie at 58. Inserting a
// field moves everything behind it.
TEST(ParText, WriterLinesAndOrder) {
  TempHome home;
  ParState ps = parsed_set(2, 2);
  std::vector<std::string> l = test::read_lines(write_text(home, ps));
  // version, 8 os scalars, 20 + 12 bytes, 16 floats, visbits, ... 11 per channel, x bytes
  ASSERT_GT(l.size(), 30u);
  EXPECT_EQ(l[0], "+D V2.00");
  // Numbers are written in decimal: 1193046 is 0x123456.
  EXPECT_EQ(l[1], "1193046\t os.serno");
  EXPECT_EQ(l[9], "0\t os.Phys_Flexbytes[0]");
  EXPECT_EQ(l[41], "0\t os.koeffs[0]");
  EXPECT_EQ(l[53], "3.6\t os.koeffs[12]");
  EXPECT_EQ(l[58], "707472429\t user.cookie");
  size_t n = l.size();
  EXPECT_EQ(l[n - 2], "0\t x[0]");
  EXPECT_EQ(l[n - 1], "1\t x[1]");
  EXPECT_EQ(l[n - 3], "0\t channel[1].messbits");
  // Two x lines and 2 * 11 channel lines make 24, so this is the first line of channel 0.
  EXPECT_EQ(l[n - 24], "0.333333\t channel[0].offset");
  auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
  EXPECT_TRUE(has("-20\t gsm_etal.gsm_mintemp"));
  EXPECT_TRUE(has("-3600\t gsm_etal.gmt_offset1"));
  EXPECT_TRUE(has("Greenhouse 3\t user.loggername"));
  EXPECT_TRUE(has("16\t gsm_etal.batbits[0]"));
  // ticks2perc10 follows dongle_setup_flags, the texts end with receiver_mail and api_key
  auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
  EXPECT_EQ(at("16909060\t gsm_etal.ticks2perc10"), at("0\t gsm_etal.dongle_setup_flags") + 1);
  EXPECT_EQ(at("KEY-0123\t gsm_etal.api_key"), at("ops@example\t gsm_etal.receiver_mail") + 1);
}

TEST(ParText, WrittenAndReadBackGivesTheSameSet) {
  TempHome home;
  ParState ps = parsed_set(5);
  // Changed after the image was parsed, so the text and the device image differ here on purpose.
  std::strcpy(ps.d_node.gsm_etal.gprs_apn, "apn.example");
  std::string p = write_text(home, ps);
  ParState back;
  back.d_node.x_count = ps.d_node.x_count;  // from the image last read, as is parsize
  back.d_node.os.parsize = ps.d_node.os.parsize;
  int n = par_text_read(back, p.c_str(), true);
  EXPECT_GT(n, 100);
  const DNode& a = ps.d_node;
  const DNode& b = back.d_node;
  EXPECT_EQ(b.os.serno, a.os.serno);
  EXPECT_EQ(back.expected_sno, a.os.serno);
  EXPECT_EQ(back.par_id, int64_t(a.user.cookie));
  EXPECT_EQ(0, std::memcmp(&a.user, &b.user, sizeof a.user));
  // Floats pass through six digits, so they are compared with a tolerance, while integers and
  // texts must match exactly.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(b.os.koeffs[i], a.os.koeffs[i], 1e-5) << i;
  EXPECT_EQ(b.gsm_etal.gsm_mintemp, a.gsm_etal.gsm_mintemp);
  EXPECT_STREQ(b.gsm_etal.gprs_apn, "apn.example");
  EXPECT_STREQ(b.gsm_etal.api_key, a.gsm_etal.api_key);
  for (int c = 0; c < 5; ++c) {
    EXPECT_STREQ(b.channel[c].einheit, a.channel[c].einheit);
    EXPECT_NEAR(b.channel[c].offset, a.channel[c].offset, 1e-6);
    EXPECT_EQ(b.channel[c].id, a.channel[c].id);
    EXPECT_EQ(b.channel[c].physkan, a.channel[c].physkan);
  }
  EXPECT_EQ(0, std::memcmp(a.x, b.x, sizeof a.x));
  // Built on the same base, only the edited text (block 4) and the float cut to six digits
  // (channel 0, block 6) differ.
  std::memcpy(back.device_image, ps.device_image, sizeof ps.device_image);
  // Bits 4 and 6 give 80. The offset comes back as 0.333333, which is another float than 1/3; all
  // other fields, koeffs[12] = 3.6 among them, must return to the same stored bytes.
  EXPECT_EQ(par_image_build(back, false, 0), (1 << 4) | (1 << 6));
}

TEST(ParText, ReaderAcceptsCommentsLineEndsAndBothKeyForms) {
  TempHome home;
  ParState ps;
  // Comment lines may stand before and after the version line, line ends may be mixed, and the
  // blank between tab and key may be missing.
  std::string p = write_file(home,
                             "<one>\n<two>\r\n<three>\n+D V2.00\r\n5\t user.rf_pwr\r\n"
                             "<comment>\n7\tuser.rf_kanal\n"
                             "Munich South West Station\t user.loggername\n"
                             "9\t channel[47].physkan\n"
                             "300\t channel[2].action\n"
                             "-1\t x[767]\n"
                             "12\t unknown.key\n");
  // Seven lines with a key were read. The unknown key is counted and otherwise ignored, so the
  // count does not tell how many fields were set.
  EXPECT_EQ(par_text_read(ps, p.c_str(), false), 7);
  EXPECT_EQ(ps.d_node.user.rf_pwr, 5u);
  EXPECT_EQ(ps.d_node.user.rf_kanal, 7u);
  EXPECT_STREQ(ps.d_node.user.loggername, "Munich South West St");  // 20 characters
  EXPECT_EQ(ps.d_node.channel[47].physkan, 9u);
  // Values are cut to the width of their field: 300 keeps its low byte, 44, and -1 becomes 0xFF in
  // a byte.
  EXPECT_EQ(ps.d_node.channel[2].action, 300u & 0xFF);
  EXPECT_EQ(ps.d_node.x[767], 0xFF);
  // The text has no cookie line, so par_id stays 0.
  EXPECT_EQ(ps.par_id, 0);
  EXPECT_TRUE(test::file_exists(home.dir + "/t.log"));
}

// Without the full flag the os lines are skipped, so a text from another logger cannot change the
// serial or the channel count. They are still counted, which is why both runs return 4.
TEST(ParText, OsPartOnlyWithTheFullFlag) {
  TempHome home;
  std::string p = write_file(
      home, "+D V2.00\n999\t os.serno\n3\t os.anz_lkan\n2\t user.rf_pwr\n900\t os.parsize\n");
  for (bool full : {false, true}) {
    ParState ps;
    ps.d_node.os.serno = 0x123456;
    ps.d_node.os.anz_lkan = 8;
    ps.d_node.os.parsize = 1024;
    ps.expected_sno = 0x123456;
    EXPECT_EQ(par_text_read(ps, p.c_str(), full), 4);
    EXPECT_EQ(ps.d_node.os.parsize, 1024u);  // never from a text
    EXPECT_EQ(ps.d_node.os.serno, full ? 999u : 0x123456u);
    EXPECT_EQ(ps.d_node.os.anz_lkan, full ? 3u : 8u);
    // With the full flag expected_sno follows the serial read from the text.
    EXPECT_EQ(ps.expected_sno, full ? 999u : 0x123456u);
    EXPECT_EQ(ps.d_node.user.rf_pwr, 2u);
  }
}

// The codes tell the causes apart: -21 no version line, -22 another one, -23 no tab between value
// and key, -24 an unclosed index, -25 a channel or x index outside 0..47 or 0..767.
TEST(ParText, ReaderErrors) {
  TempHome home;
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"<only>\n<comments>\n", -21},
      {"", -21},
      {"+D V1.00\n", -22},
      {"<c>\nD V2.00\n", -22},
      {"+D V2.00\n5 user.rf_pwr\n", -23},
      {"+D V2.00\n5\t channel[3.physkan\n", -24},
      {"+D V2.00\n5\t channel[48].physkan\n", -25},
      {"+D V2.00\n5\t channel[-1].physkan\n", -25},
      {"+D V2.00\n5\t x[768]\n", -25},
  };
  for (const Case& c : cases) {
    ParState ps;
    std::string p = write_file(home, c.text);
    EXPECT_EQ(par_text_read(ps, p.c_str(), true), c.code) << c.text;
  }
  ParState ps;
  // A name without an extension is refused with -1 before the file matters; a missing file in an
  // existing folder gives -20, a missing folder -3.
  EXPECT_EQ(par_text_read(ps, (home.dir + "/noext").c_str(), true), -1);
  EXPECT_EQ(par_text_read(ps, (home.dir + "/missing.txt").c_str(), true), -20);
  EXPECT_EQ(par_text_read(ps, (home.dir + "/nodir/x.txt").c_str(), true), -3);
}

// Reading stops at the bad line and nothing is rolled back: rf_pwr is already 4, while rf_net is
// not reached. A caller that must keep its old set on failure should read into a copy.
TEST(ParText, FieldsBeforeAFailingLineKeepTheirValues) {
  TempHome home;
  ParState ps;
  std::string p = write_file(home, "+D V2.00\n4\t user.rf_pwr\nbroken line\n6\t user.rf_net\n");
  EXPECT_EQ(par_text_read(ps, p.c_str(), true), -23);
  EXPECT_EQ(ps.d_node.user.rf_pwr, 4u);
  EXPECT_EQ(ps.d_node.user.rf_net, 0u);
}

// Unlike channel and x indexes, which fail with -25, an index past koeffs (16 entries) or
// Phys_Fixbytes (12) drops the value but counts the line. The fields that come later in the set
// must stay 0, showing that nothing was written past the arrays.
TEST(ParText, ArrayIndexPastTheArrayIsIgnored) {
  TempHome home;
  ParState ps;
  std::string p = write_file(home, "+D V2.00\n1.5\t os.koeffs[40]\n7\t os.Phys_Fixbytes[20]\n");
  EXPECT_EQ(par_text_read(ps, p.c_str(), true), 2);
  EXPECT_EQ(ps.d_node.os.visbits, 0u);
  EXPECT_EQ(ps.d_node.user.cookie, 0u);
}

}  // namespace
}  // namespace qlx
