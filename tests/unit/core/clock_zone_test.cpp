// Logger clocks run on the PC's standard time: the same logger reading is the same instant in
// January and in July, and a read-out converted elsewhere or in another season gets the same
// UTC times from the zone its record kept.
#include "common/core/clock_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "common/core/time98.h"

namespace qlx {
namespace {

// Seconds since 1998 of a wall-clock text "YYYY-MM-DD hh:mm:ss" read without any zone.
uint32_t time98_of(const char* text) {
  std::tm tm{};
  EXPECT_TRUE(strptime(text, "%Y-%m-%d %H:%M:%S", &tm)) << text;
  return uint32_t(timegm(&tm) - TIME98_OFFSET);
}

std::string utc_text(int64_t unix_s) {
  std::time_t t = std::time_t(unix_s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Sets TZ for one scope and puts the old value back.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTz() {
    had_ ? setenv("TZ", old_.c_str(), 1) : unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

struct ZoneCase {
  const char* zone;
  int32_t west_s;
  const char* logger;  // the logger's clock
  const char* utc;
};

TEST(ClockZone, LoggerTimesToUtcInEveryZoneAndSeason) {
  const ZoneCase cases[] = {
      {"UTC", 0, "2024-01-15 12:00:00", "2024-01-15T12:00:00Z"},
      {"UTC", 0, "2024-07-15 12:00:00", "2024-07-15T12:00:00Z"},
      // One hour from UTC in both seasons: the logger's clock has no summer time.
      {"Europe/Berlin", -3600, "2024-01-15 12:00:00", "2024-01-15T11:00:00Z"},
      {"Europe/Berlin", -3600, "2024-07-15 12:00:00", "2024-07-15T11:00:00Z"},
      // Summer in January: still ten hours.
      {"Australia/Sydney", -36000, "2024-01-15 12:00:00", "2024-01-15T02:00:00Z"},
      {"Australia/Sydney", -36000, "2024-07-15 12:00:00", "2024-07-15T02:00:00Z"},
      {"Asia/Tokyo", -32400, "2024-07-15 08:30:00", "2024-07-14T23:30:00Z"},
      {"America/New_York", 18000, "2024-07-15 20:00:00", "2024-07-16T01:00:00Z"},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.logger);
    ClockZone named;
    ASSERT_TRUE(clock_zone_named(c.zone, named));
    EXPECT_EQ(named.name, c.zone);
    EXPECT_EQ(named.west_s, c.west_s);
    EXPECT_EQ(utc_text(logger_time_utc(time98_of(c.logger), named)), c.utc);
    // The PC in that zone tells the same.
    ScopedTz tz(c.zone);
    ClockZone here = clock_zone_now();
    EXPECT_EQ(here.name, c.zone);
    EXPECT_EQ(here.west_s, c.west_s);
    // A synchronise now sets the logger to this zone's standard time.
    int64_t drift = int64_t(logger_clock_now()) + TIME98_OFFSET + c.west_s - std::time(nullptr);
    EXPECT_LE(std::abs(drift), 2);
  }
}

TEST(ClockZone, SynchronisedInWinterConvertedInSummerElsewhere) {
  // Read out in Berlin in January: the record keeps the zone of that day.
  ClockZone at_readout;
  {
    ScopedTz tz("Europe/Berlin");
    at_readout = clock_zone_now();
  }
  // Converted in July on a PC in Tokyo, from that record: the same instants.
  ScopedTz tz("Asia/Tokyo");
  uint32_t july = time98_of("2024-07-01 09:00:00");
  EXPECT_EQ(utc_text(logger_time_utc(july, at_readout)), "2024-07-01T08:00:00Z");
  EXPECT_EQ(utc_text(logger_time_utc(july, clock_zone_now())), "2024-07-01T00:00:00Z");
}

TEST(ClockZone, SummerTimeNeverEntersTheOffset) {
  // A rule with daylight saving all year round: the runtime's offset of the moment is two
  // hours, the standard offset one.
  ScopedTz tz("XST-1XDT,0/0,J365/25");
  std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
  ASSERT_EQ(lt.tm_gmtoff, 7200) << "the test rule is not in summer time";
  EXPECT_EQ(clock_zone_now().west_s, -3600);
  int64_t drift = int64_t(logger_clock_now()) + TIME98_OFFSET - 3600 - now;
  EXPECT_LE(std::abs(drift), 2);
}

TEST(ClockZone, NamesThatAreNoZone) {
  ClockZone z;
  z.west_s = 77;
  for (const char* bad : {"", "Mars/Olympus", "../../etc/passwd", "/etc/localtime",
                          "Europe/Berlin/", "CET-1CEST", "Europe//Berlin", "Europe/Ber lin"}) {
    EXPECT_FALSE(clock_zone_named(bad, z)) << bad;
  }
  EXPECT_EQ(z.west_s, 77) << "a refused name leaves the zone as it was";
  EXPECT_EQ(clock_zone_text({"Europe/Berlin", -3600}), "Europe/Berlin (UTC+01:00)");
  EXPECT_EQ(clock_zone_text({"America/St_Johns", 12600}), "America/St_Johns (UTC-03:30)");
  EXPECT_EQ(clock_zone_text({"", 0}), "UTC+00:00");
}

}  // namespace
}  // namespace qlx
