// The parameter image against the byte layout written by the independent fixture maker.
#include <gtest/gtest.h>

#include <cstring>

#include "common/formats/d_node.h"
#include "tests/fixtures/par_image_maker.h"

namespace qlx {
namespace {

using fixture::make_par_image;
using fixture::par_spec_with_channels;
using fixture::ParImageSpec;

// Bytes past the image are 0xFF. The copy is clipped to the 3072-byte buffer, but image_len keeps
// the full size so that the parser can judge the real length.
void load_image(ParState& ps, const std::vector<uint8_t>& im) {
  std::memset(ps.device_image, 0xFF, sizeof ps.device_image);
  std::memcpy(ps.device_image, im.data(), im.size() < 3072 ? im.size() : 3072);
  ps.image_len = int(im.size());
}

// Values differ from field to field where possible, so that a wrong offset or byte order shows up
// as a wrong number.
TEST(ParImage, ParseReadsEveryPartAtItsOffset) {
  ParImageSpec sp = par_spec_with_channels(3);
  sp.channels[2].sno24 = 0xABCDEF;
  sp.channels[2].src_index = 7;
  sp.channels[2].messbits = 0x1234;
  sp.channels[1].einheit = "mBar";
  sp.x_count = 5;
  ParState ps;
  load_image(ps, make_par_image(sp));
  ASSERT_EQ(par_image_parse(ps), 0);
  const DNode& d = ps.d_node;
  EXPECT_EQ(d.os.serno, 0x123456u);
  EXPECT_EQ(d.os.device_typ, 200u);
  EXPECT_EQ(d.os.anz_lkan, 3u);
  // 768 bytes of fixed part, three records of 32 and 5 x bytes make 869.
  EXPECT_EQ(d.os.parsize, 768u + 3 * 32 + 5);
  EXPECT_EQ(d.os.Phys_Flexbytes[19], 19u);
  EXPECT_EQ(d.os.Phys_Fixbytes[11], 0xABu);
  // The image holds 4-byte floats, so the expected value is 3.6f widened to double; the double 3.6
  // would not be equal.
  EXPECT_DOUBLE_EQ(d.os.koeffs[12], double(3.6f));
  EXPECT_EQ(d.user.cookie, 0x2A2B2C2Du);
  // Parsing also takes the cookie over as par_id, which later lookups and file names use.
  EXPECT_EQ(ps.par_id, 0x2A2B2C2D);
  EXPECT_EQ(d.user.periode_2sec, 300u);
  EXPECT_EQ(d.user.clock_adj_value, 0x1234u);  // not aligned
  EXPECT_STREQ(d.user.loggername, "Greenhouse 3");
  EXPECT_EQ(d.gsm_etal.battery_total, 100000u);
  EXPECT_EQ(d.gsm_etal.en9, 9u);
  EXPECT_EQ(d.gsm_etal.ticks2perc10, 0x01020304u);  // not aligned
  EXPECT_EQ(d.gsm_etal.FixIP, 0xC0A80102u);
  EXPECT_EQ(d.gsm_etal.batbits[0], 16u);
  EXPECT_EQ(d.gsm_etal.gsm_mintemp, -20);
  EXPECT_EQ(d.gsm_etal.gmt_offset1, -3600);
  EXPECT_EQ(d.gsm_etal.tcp2_port, 8081u);
  EXPECT_STREQ(d.gsm_etal.cmdscript, "cmd.php");
  EXPECT_STREQ(d.gsm_etal.api_key, "KEY-0123");
  EXPECT_STREQ(d.gsm_etal.webhost, "logs.example");
  EXPECT_STREQ(d.gsm_etal.receiver_mail, "ops@example");
  EXPECT_STREQ(d.channel[0].einheit, "oC");
  EXPECT_STREQ(d.channel[1].einheit, "mBar");
  EXPECT_DOUBLE_EQ(d.channel[1].alarm_hi, 31.0);
  EXPECT_DOUBLE_EQ(d.channel[2].offset, 0.5);
  EXPECT_EQ(d.channel[0].id, 100u);
  EXPECT_EQ(d.channel[2].sno24, 0xABCDEFu);
  EXPECT_EQ(d.channel[2].src_index, 7u);
  EXPECT_EQ(d.channel[2].messbits, 0x1234u);
  EXPECT_EQ(d.x_count, 5u);
  EXPECT_EQ(d.x[4], 4);
  // Entries past x_count read as 0.
  EXPECT_EQ(d.x[5], 0);
}

// Each case spoils one thing in a valid two-channel image. Byte 8 is the channel count, at most
// 48, byte 9 the record size, and bytes 12 and 13 parsize with the high byte first: 0x0C01 is
// 3073, one too many. A length of 800 has room for one record of the two. A length of 0 is too
// short as well, but answers with -5 and not -4.
TEST(ParImage, ParseRefusesInconsistentImages) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&, int&);
    int code;
  };
  const Case cases[] = {
      {"serial top byte", [](std::vector<uint8_t>& im, int&) { im[0] = 1; }, -1},
      {"49 channels", [](std::vector<uint8_t>& im, int&) { im[8] = 49; }, -2},
      {"channel size 31", [](std::vector<uint8_t>& im, int&) { im[9] = 31; }, -3},
      {"too short for its channels", [](std::vector<uint8_t>&, int& len) { len = 768 + 32; }, -4},
      {"length 0", [](std::vector<uint8_t>&, int& len) { len = 0; }, -5},
      {"parsize above 3072", [](std::vector<uint8_t>& im, int&) { im[12] = 0x0C, im[13] = 1; }, -5},
      {"parsize not the length", [](std::vector<uint8_t>& im, int&) { im[13] ^= 1; }, -6},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> im = make_par_image(par_spec_with_channels(2));
    // The buffer is padded to full size because all 3072 bytes are copied below, whatever length
    // the case claims.
    im.resize(3072, 0xFF);
    int len = 768 + 64;
    c.damage(im, len);
    ParState ps;
    std::memcpy(ps.device_image, im.data(), 3072);
    ps.image_len = len;
    EXPECT_EQ(par_image_parse(ps), c.code) << c.what;
  }
}

TEST(ParImage, XAreaFollowsTheChannelRecords) {
  for (int extra : {0, 1, 768}) {
    ParImageSpec sp = par_spec_with_channels(48);
    sp.x_count = extra;
    // 48 records end at 768 + 1536 = 2304, so 768 x bytes reach 3072 exactly.
    sp.parsize = 768 + 48 * 32 + extra;
    std::vector<uint8_t> im = make_par_image(sp);
    ParState ps;
    load_image(ps, im);
    int r = par_image_parse(ps);
    if (768 + 48 * 32 + extra > 3072) {
      EXPECT_EQ(r, -5) << extra;
      continue;
    }
    ASSERT_EQ(r, 0) << extra;
    EXPECT_EQ(ps.d_node.x_count, uint32_t(extra));
  }
  // 768 x bytes fit only with few channels
  ParImageSpec sp = par_spec_with_channels(0);
  // With no channels the x area begins at 768, straight after the fixed part.
  sp.x_count = 768;
  ParState ps;
  load_image(ps, make_par_image(sp));
  ASSERT_EQ(par_image_parse(ps), 0);
  EXPECT_EQ(ps.d_node.x_count, 768u);
  EXPECT_EQ(ps.d_node.x[767], 767 & 0xFF);
}

// The result is a mask with bit n set when the 128-byte block n differs from the device image; 0
// means nothing changed.
TEST(ParImage, BuildReportsTheChangedBlocks) {
  ParImageSpec sp = par_spec_with_channels(4);
  sp.byte7 = 0x05;  // not described by d_node: must survive
  std::vector<uint8_t> im = make_par_image(sp);
  ParState ps;
  load_image(ps, im);
  ASSERT_EQ(par_image_parse(ps), 0);
  // The unedited set must rebuild to the same bytes, or every later save would report changes
  // nobody made.
  EXPECT_EQ(par_image_build(ps, false, 0), 0);
  EXPECT_EQ(0, std::memcmp(ps.work_image, im.data(), im.size()));

  std::strcpy(ps.d_node.user.loggername, "Cellar");
  // The name starts at byte 152, and 152 / 128 gives block 1, so the mask is 2.
  EXPECT_EQ(par_image_build(ps, false, 0), 2);
  EXPECT_EQ(ps.work_image[7], 0x05);

  ps.d_node.channel[3].physkan = 5;  // record 3 at 768 + 96: block 6
  // Byte 864 lies in block 6. Block 1 is reported again because the earlier build did not commit,
  // so the comparison still runs against the original image.
  EXPECT_EQ(par_image_build(ps, false, 0), 2 | (1 << 6));
  // Without commit the device image stays the base
  EXPECT_EQ(0, std::memcmp(ps.device_image, im.data(), im.size()));
}

// A commit writes the given cookie, makes it par_id and copies the result into the device image,
// so the next build finds no difference. Without commit the cookie argument has no effect.
TEST(ParImage, CommitMakesANewSetAndTheNewBase) {
  ParState ps;
  load_image(ps, make_par_image(par_spec_with_channels(2)));
  ASSERT_EQ(par_image_parse(ps), 0);
  EXPECT_EQ(par_image_build(ps, true, 0x30000000), 2);  // the cookie lives in block 1
  EXPECT_EQ(ps.par_id, 0x30000000);
  EXPECT_EQ(ps.device_image[128], 0x30);
  EXPECT_EQ(par_image_build(ps, false, 0), 0);
}

TEST(ParImage, BuildChecksParsize) {
  ParState ps;
  load_image(ps, make_par_image(par_spec_with_channels(2)));
  ASSERT_EQ(par_image_parse(ps), 0);
  // The limits are the fixed part of 768 bytes and the buffer of 3072; each side has its own code.
  ps.d_node.os.parsize = 767;
  EXPECT_EQ(par_image_build(ps, false, 0), -26);
  ps.d_node.os.parsize = 3073;
  EXPECT_EQ(par_image_build(ps, false, 0), -27);
}

TEST(ParImage, TextFieldsAreCutAndCleaned) {
  ParState ps;
  load_image(ps, make_par_image(par_spec_with_channels(1)));
  ASSERT_EQ(par_image_parse(ps), 0);
  // d_node holds 20 characters: a full name fills the field without a terminating zero.
  std::strcpy(ps.d_node.user.loggername, "ABCDEFGHIJKLMNOPQRST");
  par_image_build(ps, false, 0);
  // The name occupies bytes 152 to 171, so a reader of the image must stop after 20 characters and
  // not search for a zero.
  EXPECT_EQ(0, std::memcmp(ps.work_image + 152, "ABCDEFGHIJKLMNOPQRST", 20));
  EXPECT_EQ(ps.work_image[172], 0);  // livemode, not a terminator
  std::strcpy(ps.d_node.user.loggername, "  Cellar 2\t ");
  par_image_build(ps, false, 0);
  // Blanks and tabs at both ends go. The 8 remaining characters are followed by one zero and then
  // 0xFF, so nothing of the longer name written before is left behind.
  EXPECT_EQ(0, std::memcmp(ps.work_image + 152, "Cellar 2\0\xFF", 10));
  std::strcpy(ps.d_node.channel[0].einheit, "a;b");
  par_image_build(ps, false, 0);
  // A semicolon inside a unit becomes an underscore; the unit starts at byte 8 of the channel
  // record.
  const uint8_t want[6] = {'a', '_', 'b', 0, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(ps.work_image + 768 + 8, want, 6));
}

TEST(ParImage, SnoAndSrcIndexShareTheirFourBytes) {
  ParState ps;
  load_image(ps, make_par_image(par_spec_with_channels(1)));
  ASSERT_EQ(par_image_parse(ps), 0);
  ps.d_node.channel[0].sno24 = 0x01ABCDEF;  // only 24 bits fit
  ps.d_node.channel[0].src_index = 9;
  par_image_build(ps, false, 0);
  // src_index takes the first byte and the serial the other three, high byte first. The top byte
  // 0x01 of sno24 is dropped and does not reach src_index.
  const uint8_t want[4] = {9, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(0, std::memcmp(ps.work_image + 768 + 26, want, 4));
}

// An image made from nothing must already have the form the builder gives it: parsed and rebuilt,
// it reports no changed block.
TEST(ParImage, MadeImagesParseBackToTheirSet) {
  DNode d = dnode_make(0x00ABCD, 221, 6);
  d.channel[5].id = 77;
  std::vector<uint8_t> im = par_image_make(d);
  ASSERT_EQ(im.size(), size_t(768 + 6 * 32));
  ParState ps;
  load_image(ps, im);
  ASSERT_EQ(par_image_parse(ps), 0);
  EXPECT_EQ(ps.d_node.os.device_typ, 221u);
  EXPECT_EQ(ps.d_node.channel[5].id, 77u);
  EXPECT_STREQ(ps.d_node.user.loggername, d.user.loggername);
  EXPECT_EQ(par_image_build(ps, false, 0), 0);
}

}  // namespace
}  // namespace qlx
