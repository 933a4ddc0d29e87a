#include "common/core/clock_zone.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>

#include "common/core/time98.h"

namespace qlx {

namespace {

// tzset and the TZ variable are process-wide; every look-up here takes this lock.
std::mutex& tz_lock() {
  static std::mutex m;
  return m;
}

// The zone name the system is configured with, where it can be told.
std::string system_zone_name() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
  char link[PATH_MAX];
  ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
  if (n > 0) {
    std::string p(link, size_t(n));
    auto at = p.find("zoneinfo/");
    if (at != std::string::npos) return p.substr(at + 9);
  }
  std::ifstream f("/etc/timezone");
  std::string name;
  if (f && std::getline(f, name)) return name;
  return {};
}

// An IANA name as the zone database spells them ("America/Argentina/Buenos_Aires",
// "Etc/GMT+5"): nothing that could make TZ a path or a rule of its own.
bool zone_name_form(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
  if (name.find("..") != std::string::npos || name.find("//") != std::string::npos) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '/' || c == '_' || c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

// The runtime's standard offset; the caller holds the lock. `timezone` is the offset without
// daylight saving, whatever the season (tm_gmtoff would move by an hour in summer).
int32_t standard_west_locked() {
  tzset();
  return int32_t(timezone);
}

}  // namespace

ClockZone clock_zone_now() {
  std::lock_guard<std::mutex> g(tz_lock());
  ClockZone z;
  z.west_s = standard_west_locked();
  z.name = system_zone_name();
  return z;
}

bool clock_zone_named(const std::string& name, ClockZone& out) {
  if (!zone_name_form(name)) return false;
  if (name != "UTC" && access(("/usr/share/zoneinfo/" + name).c_str(), R_OK) != 0) return false;
  std::lock_guard<std::mutex> g(tz_lock());
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", name.c_str(), 1);
  out.name = name;
  out.west_s = standard_west_locked();
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  return true;
}

int64_t logger_time_utc(uint32_t time98_seconds, const ClockZone& zone) {
  return int64_t(time98_seconds) + TIME98_OFFSET + zone.west_s;
}

std::string logger_time_iso(uint32_t time98_seconds, const ClockZone& zone) {
  std::time_t t = std::time_t(logger_time_utc(time98_seconds, zone));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

uint32_t logger_clock_now() {
  return uint32_t(int64_t(std::time(nullptr)) - clock_zone_now().west_s - TIME98_OFFSET);
}

std::string clock_zone_text(const ClockZone& zone) {
  int32_t east = -zone.west_s;
  char off[16];
  std::snprintf(off, sizeof off, "UTC%c%02d:%02d", east < 0 ? '-' : '+', std::abs(east) / 3600,
                std::abs(east) / 60 % 60);
  return zone.name.empty() ? off : zone.name + " (" + off + ")";
}

}  // namespace qlx
