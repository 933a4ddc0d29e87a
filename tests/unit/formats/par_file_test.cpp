// Parameter files: the trailer, the lookup by serial and cookie, writing and the request file.
#include "common/formats/par_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/core/config.h"
#include "common/formats/readout_decoder.h"
#include "tests/fixtures/par_image_maker.h"
#include "tests/unit/formats/formats_harness.h"

namespace qlx {
namespace {

using fixture::make_par_file;
using fixture::make_par_image;
using fixture::par_spec_with_channels;
using test::TempHome;

// Each call overwrites the same f.qlp. Without parse the file fills the device image but the
// decoded set is not asked for, and no decoder is passed.
int load_bytes(const TempHome& home, ParState& ps, const std::vector<uint8_t>& bytes,
               bool parse = false) {
  std::string p = home.write("f.qlp", bytes);
  return par_file_load(ps, p.c_str(), nullptr, parse);
}

// Each bad file starts from a good one and breaks one property, so that -13 can be traced to that
// property.
TEST(ParFile, TrailerForms) {
  TempHome home;
  std::vector<uint8_t> im = make_par_image(par_spec_with_channels(2));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
    uint32_t mask;
  };
  std::vector<uint8_t> bad_top = make_par_file(im, 0, false);
  bad_top[bad_top.size() - 4] = 0x40;
  std::vector<uint8_t> bad_marker = make_par_file(im, 0, true);
  bad_marker.back() = 0x01;
  // The copy holds the start of a valid image, so its serial matches and cannot be the reason for
  // the refusal.
  std::vector<uint8_t> short_file(255, 0);
  std::memcpy(short_file.data(), im.data(), 255);
  std::vector<uint8_t> other_serial = make_par_file(im, 0);
  // The serial is stored with its top byte first, so this turns 0x123456 into 0x123457, which
  // differs from expected_sno.
  other_serial[3] ^= 1;
  std::vector<uint8_t> cut = make_par_file(im, 0);
  // One byte of the second channel's record goes. The trailer stays intact, but the image is now
  // one byte shorter than its own parsize says.
  cut.erase(cut.begin() + 800);
  const Case cases[] = {
      {"mask present", make_par_file(im, 0x12), 0, 0x12},
      {"no mask", make_par_file(im, 0, false), 0, 0},
      {"255 bytes", short_file, -13, 0},
      {"other serial", other_serial, -13, 0},
      {"top byte 0x40", bad_top, -13, 0},
      {"marker not 0x800", bad_marker, -13, 0},
      {"parsize not the length", cut, -13, 0},
  };
  for (const Case& c : cases) {
    // A new state starts with an image of 0xFF bytes, while a loaded one begins with 0, the top
    // byte of the serial. That makes the first byte enough to show whether a refused file got in.
    ParState ps;
    ps.expected_sno = 0x123456;
    // The preset proves that a file without a mask sets change_mask to 0 instead of leaving an old
    // value.
    ps.change_mask = 0xDEAD;
    EXPECT_EQ(load_bytes(home, ps, c.bytes), c.code) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(ps.change_mask, c.mask) << c.what;
      // image_len counts the image alone, without the mask and trailer behind it.
      EXPECT_EQ(ps.image_len, int(im.size())) << c.what;
      EXPECT_EQ(0, std::memcmp(ps.device_image, im.data(), im.size())) << c.what;
    } else {
      // A refused file leaves the device image as it was.
      EXPECT_EQ(ps.device_image[0], 0xFF) << c.what;
    }
  }
}

TEST(ParFile, MissingFileAndUnknownSerial) {
  TempHome home;
  ParState ps;
  ps.expected_sno = 0x123456;
  EXPECT_EQ(par_file_load(ps, (home.dir + "/none.qlp").c_str(), nullptr, false), -12);
  ps.expected_sno = 0;
  // With neither a path nor a serial there is nothing to look up; the result is 1, unlike the
  // negative codes for a missing or bad file.
  EXPECT_EQ(par_file_load(ps, nullptr, nullptr, false), 1);
}

TEST(ParFile, LookupByCookieOrCurrent) {
  TempHome home;
  ParState ps;
  ps.expected_sno = 0x123456;
  // Both 0 and -1 as par_id mean the current set.
  ps.par_id = 0;
  EXPECT_EQ(par_lookup_path(ps), home.data + "/123456/par/123456_currentpar.qlp");
  ps.par_id = -1;
  EXPECT_EQ(par_lookup_path(ps), home.data + "/123456/par/123456_currentpar.qlp");
  // A cookie counts seconds from 1998-01-01: 68169600 / 86400 = 789 days, that is 730 for two
  // years and 59 more, which reaches the leap day 2000-02-29.
  ps.par_id = 68169600;
  EXPECT_EQ(par_lookup_path(ps), home.data + "/123456/par/123456_20000229000000.qlp");

  std::vector<uint8_t> im = make_par_image(par_spec_with_channels(2));
  // The file is installed under its cookie and not as currentpar, so par_id must equal the cookie
  // in the image, 0x2A2B2C2D, for the load to find it.
  test::install_par_file(home, im);
  ps.par_id = 0x2A2B2C2D;
  Decoder dec(ps);
  ASSERT_EQ(par_file_load(ps, nullptr, nullptr, true, &dec), 0);
  EXPECT_TRUE(ps.par_path_by_cookie);
  EXPECT_STREQ(ps.d_node.user.loggername, "Greenhouse 3");
  // The decoder's channel units follow the loaded set: unit and "@id".
  EXPECT_STREQ(dec.slot[0].unit, "oC@100");
  EXPECT_STREQ(dec.slot[1].unit, "%rH");
}

TEST(ParFile, ParseFailureIsReportedAsConversionError) {
  TempHome home;
  fixture::ParImageSpec sp = par_spec_with_channels(1);
  // The record size must be 32. The trailer is good, so the file gets as far as the parser, whose
  // -3 goes to the log while the caller receives -13.
  sp.size_lkan = 30;
  std::vector<uint8_t> im = make_par_image(sp);
  std::string p = home.write("123456_x.qlb", {0xFE, 0x03});
  ParState ps;
  ps.expected_sno = 0x123456;
  Decoder dec(ps);
  // The conversion is opened first so that there is a log to take the message; the log is read
  // after conv_close, when it is complete.
  ASSERT_EQ(dec.conv_open(p.c_str(), 0, 1), 0);
  std::string f = home.write("bad.qlp", make_par_file(im, 0));
  EXPECT_EQ(par_file_load(ps, f.c_str(), nullptr, true, &dec), -13);
  std::string log = dec.log_path();
  dec.conv_close();
  EXPECT_EQ(test::read_text(log), "<ERROR: 'extract_cpuflash()' failed (Code -3)>\n");
}

TEST(ParFile, WrittenFilesLoadBackWithImageAndMask) {
  TempHome home;
  ParState ps;
  ps.expected_sno = 0x123456;
  ASSERT_EQ(load_bytes(home, ps, make_par_file(make_par_image(par_spec_with_channels(3)), 0), true),
            0);
  std::strcpy(ps.d_node.user.loggername, "Renamed");
  // The commit puts the new name and cookie into the device image. Both lie in the 128-byte block
  // 1, so the mask has bit 1 set.
  int mask = par_image_build(ps, true, 12345);
  ASSERT_GT(mask, 0);
  // par_file_write does not make the logger's directories; without them it returns -2.
  logger_dirs(0x123456);
  for (int kind : {PAR_FILE_STAMPED, PAR_FILE_NEWPAR, PAR_FILE_CURRENT, PAR_FILE_CMD}) {
    ASSERT_EQ(par_file_write(ps, kind), 0) << kind;
    ParState back;
    back.expected_sno = 0x123456;
    ASSERT_EQ(par_file_load(back, ps.par_path.c_str(), nullptr, true), 0) << kind;
    EXPECT_EQ(back.change_mask, uint32_t(mask));
    // All 3072 bytes are compared, so a load must also leave the area past the image at its fill
    // value.
    EXPECT_EQ(0, std::memcmp(back.device_image, ps.device_image, 3072));
    EXPECT_STREQ(back.d_node.user.loggername, "Renamed");
  }
  EXPECT_EQ(par_file_path(ps, PAR_FILE_NEWPAR), home.data + "/123456/par/123456_newpar.qlp");
  std::vector<uint8_t> bytes = test::read_bytes(par_file_path(ps, PAR_FILE_CMD));
  // A file with a mask ends in eight bytes: four of mask, then these four.
  const uint8_t tail[4] = {0x80, 0x00, 0x08, 0x00};
  EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - 4, tail, 4));
  EXPECT_EQ(bytes[bytes.size() - 8], uint8_t(mask));  // mask least significant first
}

TEST(ParFile, SavedFilesArePrivateAndAFailedSaveKeepsTheOldOne) {
  TempHome home;
  ParState ps;
  ps.expected_sno = 0x123456;
  ASSERT_EQ(load_bytes(home, ps, make_par_file(make_par_image(par_spec_with_channels(3)), 0), true),
            0);
  logger_dirs(0x123456);
  ASSERT_EQ(par_file_write(ps, PAR_FILE_CURRENT), 0);
  struct stat st {};
  ASSERT_EQ(stat(ps.par_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the PIN, passwords and the API key";
  std::vector<uint8_t> before = test::read_bytes(ps.par_path);

  // The temporary cannot be made (a folder stands in its place): the current set stays whole.
  std::string tmp = ps.par_path + ".tmp" + std::to_string(getpid());
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  // The set has to differ from the saved file, or an overwritten file would go unnoticed.
  std::strcpy(ps.d_node.user.loggername, "Renamed");
  par_image_build(ps, true, 777);
  EXPECT_EQ(par_file_write(ps, PAR_FILE_CURRENT), -2);
  EXPECT_EQ(test::read_bytes(ps.par_path), before);
  rmdir(tmp.c_str());
}

TEST(ParFile, StampedNameOfCookieZero) {
  TempHome home;
  ParState ps;
  ps.d_node = dnode_make(0x00ABCD, 200, 1);
  // For a stamped name 0 is an ordinary cookie, the first second of 1998, whereas the lookup takes
  // it as the current set. The serial in the path comes from d_node, padded to six hex digits.
  ps.par_id = 0;
  EXPECT_EQ(par_file_path(ps, PAR_FILE_STAMPED),
            home.data + "/00ABCD/par/00ABCD_19980101000000.qlp");
  EXPECT_EQ(par_file_write(ps, PAR_FILE_STAMPED), -2);  // no directory yet
}

TEST(ParFile, RequestFileHoldsTheMissingCookie) {
  TempHome home;
  logger_dirs(0x123456);
  ParState ps;
  ps.expected_sno = 0x123456;
  ps.par_id = 0x01020304;
  // The failed load comes before the request in both halves, as it decides whether the lookup went
  // by cookie. The request then holds that cookie, most significant byte first.
  EXPECT_EQ(par_file_load(ps, nullptr, nullptr, true), -12);
  par_request_write(ps);
  EXPECT_EQ(test::read_bytes(home.data + "/123456/par/123456_getcurpar.cmd"),
            (std::vector<uint8_t>{1, 2, 3, 4}));
  // Nothing is requested for a "currentpar" lookup.
  std::remove((home.data + "/123456/par/123456_getcurpar.cmd").c_str());
  ps.par_id = 0;
  par_file_load(ps, nullptr, nullptr, true);
  par_request_write(ps);
  EXPECT_FALSE(test::file_exists(home.data + "/123456/par/123456_getcurpar.cmd"));
}

}  // namespace
}  // namespace qlx
