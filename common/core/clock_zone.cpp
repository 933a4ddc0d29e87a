#include "common/core/clock_zone.h"

#include <unistd.h>

#include <climits>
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

}  // namespace

ClockZone clock_zone_now() {
  std::lock_guard<std::mutex> g(tz_lock());
  tzset();
  ClockZone z;
  z.name = system_zone_name();
  z.west_s = int32_t(timezone);
  return z;
}

bool clock_zone_named(const std::string& name, ClockZone& out) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  if (name != "UTC" && access(("/usr/share/zoneinfo/" + name).c_str(), R_OK) != 0) return false;
  std::lock_guard<std::mutex> g(tz_lock());
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", name.c_str(), 1);
  tzset();
  out.name = name;
  out.west_s = int32_t(timezone);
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

}  // namespace qlx
