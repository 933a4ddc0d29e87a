#include "common/core/time98.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace qlx {
namespace {

std::string fmt(uint32_t t, int mode) {
  char buf[20];
  char* end = time98_format(t, buf, mode);
  EXPECT_EQ(size_t(end - buf), std::strlen(buf));
  return buf;
}

constexpr uint32_t DAY = 86400;
constexpr uint32_t CYCLE = 126230400;    // 1461 days
constexpr uint32_t LEAP_DAY = 68169600;  // 29.02.2000 00:00:00
constexpr uint32_t Y2001 = 94694400;     // 01.01.2001 00:00:00

struct Case {
  uint32_t t;
  const char* text;  // mode 0
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.t;
}

class Time98Known : public ::testing::TestWithParam<Case> {};

TEST_P(Time98Known, Mode0) {
  EXPECT_EQ(fmt(GetParam().t, 0), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, Time98Known,
    ::testing::Values(Case{0, "01.01.1998 00:00:00"},                        //
                      Case{365 * DAY - 1, "31.12.1998 23:59:59"},            // year end
                      Case{365 * DAY, "01.01.1999 00:00:00"},                //
                      Case{31 * DAY + 28 * DAY - 1, "28.02.1998 23:59:59"},  // no leap day
                      Case{31 * DAY + 28 * DAY, "01.03.1998 00:00:00"},      //
                      Case{LEAP_DAY - 1, "28.02.2000 23:59:59"},             // leap day
                      Case{LEAP_DAY, "29.02.2000 00:00:00"},                 //
                      Case{LEAP_DAY + DAY - 1, "29.02.2000 23:59:59"},       //
                      Case{LEAP_DAY + DAY, "01.03.2000 00:00:00"},           //
                      Case{Y2001 - 1, "31.12.2000 23:59:59"},                // end of a leap year
                      Case{Y2001, "01.01.2001 00:00:00"},                    //
                      Case{CYCLE - 1, "31.12.2001 23:59:59"},                // end of a cycle
                      Case{CYCLE, "01.01.2002 00:00:00"},                    //
                      Case{CYCLE + LEAP_DAY, "29.02.2004 00:00:00"},         //
                      // Every fourth year counts as a leap year, 2100 too, as the loggers do.
                      Case{25 * CYCLE + LEAP_DAY - 1, "28.02.2100 23:59:59"},
                      Case{25 * CYCLE + LEAP_DAY, "29.02.2100 00:00:00"},
                      Case{25 * CYCLE + LEAP_DAY + DAY, "01.03.2100 00:00:00"},
                      Case{0xFFFFFFFFu, "06.02.2134 06:28:15"}));

TEST(Time98, Mode3IsCompactAndOtherModesAreMode0) {
  EXPECT_EQ(fmt(0, 3), "19980101000000");
  EXPECT_EQ(fmt(LEAP_DAY + 3723, 3), "20000229010203");
  EXPECT_EQ(fmt(LEAP_DAY + 3723, 1), "29.02.2000 01:02:03");
  EXPECT_EQ(fmt(LEAP_DAY + 3723, 7), "29.02.2000 01:02:03");
}

// Up to February 2100 the count agrees with the calendar: compare every day, at its first
// and last second and at noon, with the C library.
TEST(Time98, AgreesWithCalendarUntil2100) {
  const uint32_t end = 25 * CYCLE + LEAP_DAY;
  for (uint64_t day = 0; day * DAY < end; ++day) {
    for (uint32_t sec : {0u, 43261u, DAY - 1}) {
      uint32_t t = uint32_t(day * DAY + sec);
      std::time_t unix_t = std::time_t(t) + TIME98_OFFSET;
      std::tm tm{};
      gmtime_r(&unix_t, &tm);
      char want[32];
      std::snprintf(want, sizeof want, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
      ASSERT_EQ(fmt(t, 3), want) << "t=" << t;
    }
  }
}

}  // namespace
}  // namespace qlx
