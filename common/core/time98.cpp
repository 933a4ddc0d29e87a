/*
 * Splits the seconds into four-year cycles of 1461 days, then into years and months, and reads the
 * PC clock in the same time base.
 */
#include "common/core/time98.h"

#include <cstdio>
#include <ctime>

namespace qlx {

char* time98_format(uint32_t t, char* buf, int mode) {
  static const uint32_t month_end[12] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  uint32_t year = 1998 + 4 * (t / 126230400u);
  uint32_t r = t % 126230400u;
  bool leap = false;
  // 68169600 is day 789 of the cycle, 29 February of its third year. Taking one day off from there
  // lets every year count 365 days.
  if (r >= 68169600u) {
    r -= 86400u;
    leap = true;
  }
  uint32_t year_index = r / 31536000u;
  year += year_index;
  uint32_t s = r % 31536000u;
  uint32_t month = 1;
  // 29 February now looks like the 28th, so its day is put back.
  if (leap && s < 5097600u && year_index == 2) {
    month = 2;
    s += 86400u;
    s -= month_end[0] * 86400u;
  } else {
    while (month <= 12 && month_end[month - 1] * 86400u <= s) ++month;
    if (month > 1) s -= month_end[month - 2] * 86400u;
  }
  uint32_t day = s / 86400u + 1;
  s %= 86400u;
  uint32_t hour = s / 3600u, minute = (s / 60u) % 60u, second = s % 60u;
  int n;
  if (mode == 3)
    n = std::snprintf(buf, 20, "%04u%02u%02u%02u%02u%02u", year, month, day, hour, minute, second);
  else
    n = std::snprintf(buf, 20, "%02u.%02u.%04u %02u:%02u:%02u", day, month, year, hour, minute,
                      second);
  return buf + n;
}

uint32_t time98_now() {
  return uint32_t(std::time(nullptr) - TIME98_OFFSET);
}

uint32_t time98_local_now() {
  std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
  return uint32_t(now + lt.tm_gmtoff - TIME98_OFFSET);
}

}  // namespace qlx
