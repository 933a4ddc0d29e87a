#include "driver/link/command_language.h"

#include <gtest/gtest.h>

#include <string>

#include "common/core/crc16.h"
#include "driver/link/local_driver.h"

namespace qlx {
namespace {

TEST(Crc16, CatalogueCheckValue) {
  const char* s = "123456789";
  EXPECT_EQ(crc16_cms(reinterpret_cast<const uint8_t*>(s), 9), 0xAEE7);
}

struct ArgCase {
  const char* text;
  int a1, a2, a3;
};

TEST(ParseArguments, Table) {
  const ArgCase cases[] = {
      {" 17 $1F $00ABCD", 17, 31, 43981},
      {"17", 17, -1, -1},
      {"17 x 5", 17, 0, 0},  // a non-number stops the cursor
      {"", -1, -1, -1},
      {"-2 30", -2, 30, -1},
      {"$ff\x80$10\t+3", 255, 16, 3},  // bytes of 128 and more separate like spaces
      {"12abc 4", 12, 0, 0},
      {"99999999999", 2147483647, -1, -1},
      {"-99999999999", -2147483647 - 1, -1, -1},
      {"$0x1A", 26, -1, -1},
      {"1 2 3 4", 1, 2, 3},
      {"$", 0, -1, -1},              // nothing after the "$" is left to read
      {"$ 10 $\t-1F", 16, -31, -1},  // blanks after the "$" come before the number
      {"$ x 5", 0, 0, 0},
      {"$\x80"
       "10",
       0, 10, -1},  // a byte of 128 is no blank to a number: it separates
  };
  for (const auto& c : cases) {
    int a[3];
    std::string t(c.text);
    parse_arguments(reinterpret_cast<const uint8_t*>(t.data()), int(t.size()), a);
    EXPECT_EQ(a[0], c.a1) << '"' << c.text << '"';
    EXPECT_EQ(a[1], c.a2) << '"' << c.text << '"';
    EXPECT_EQ(a[2], c.a3) << '"' << c.text << '"';
  }
}

TEST(ResultName, Codes) {
  EXPECT_STREQ(result_name(-2), "Not Finished");
  EXPECT_STREQ(result_name(-7), "Timeout/No Reply");
  EXPECT_STREQ(result_name(-10), "Canceled");
  EXPECT_STREQ(result_name(-99), "Protocol");
  EXPECT_STREQ(result_name(-4), "Unknown Error");
}

TEST(FrameCommand, TypeLetters) {
  EXPECT_EQ(frame_command('A'), 27);
  EXPECT_EQ(frame_command('D'), 23);
  EXPECT_EQ(frame_command('P'), 15);
  EXPECT_EQ(frame_command('W'), 18);
  EXPECT_EQ(frame_command('C'), 0);
}

}  // namespace
}  // namespace qlx
