#pragma once
// Loggers keep the PC's local standard time (no daylight saving), set at synchronise. Every
// conversion of a logger time to UTC goes through here, so exports, JSON outputs and the
// store agree, also when a read-out is converted later, elsewhere or in another season.
#include <cstdint>
#include <string>

namespace qlx {

struct ClockZone {
  std::string name;    // IANA name ("Europe/Berlin"); empty when the PC does not tell it
  int32_t west_s = 0;  // seconds west of UTC of the zone's standard time (Berlin: -3600)
};

// This PC's zone as the C runtime sees it now (TZ, else /etc/localtime).
ClockZone clock_zone_now();
// The zone of an IANA name ("Europe/Berlin", "UTC"); false when the system has no such zone
// or the name is not one.
bool clock_zone_named(const std::string& name, ClockZone& out);
// Unix seconds (UTC) of a logger clock reading given in seconds since 1998-01-01 local
// standard time of `zone`.
int64_t logger_time_utc(uint32_t time98_seconds, const ClockZone& zone);
// The same as ISO 8601 in UTC ("2024-07-15T11:00:00Z"), for JSON and tables.
std::string logger_time_iso(uint32_t time98_seconds, const ClockZone& zone);
// What a synchronise sets a logger's clock to now: this PC's standard time as seconds since
// 1998-01-01.
uint32_t logger_clock_now();
// "Europe/Berlin (UTC+01:00)"; the offset alone when the zone has no name.
std::string clock_zone_text(const ClockZone& zone);

}  // namespace qlx
