#pragma once
// The clock contacts of a logger, one JSON line each in "DATA/SNO/clock_contacts.jsonl": when
// the PC read the logger's clock (the middle of the request's round trip), how far the
// logger's clock was off, by what kind of contact, and whether the PC's own clock was kept to
// a time server. The file lives beside the logger's read-outs, so that a store rebuilt from
// the data folder gets the offsets back with the readings.
#include <cstdint>
#include <string>

#include "common/core/clock_zone.h"

namespace qlx {

struct ClockContact {
  uint32_t serial = 0;
  int64_t pc_utc_ms = 0;  // Unix milliseconds of the PC clock at the contact
  int64_t offset_ms = 0;  // logger clock (as UTC) minus PC clock
  // "identify", "sync_before", "sync_after" (the clock was set), "readout"
  std::string kind;
  std::string pc_sync;  // "yes", "no", "unknown"
};

// DATA/SNO/clock_contacts.jsonl
std::string clock_contact_log_path(const std::string& data_dir, uint32_t serial);
// The contact of a logger clock reading (2-second units since 1998, local standard time of
// `zone`) taken between two PC times, at the middle of the round trip.
ClockContact clock_contact_of(uint32_t serial, uint32_t rtc_2sec, int64_t sent_utc_ms,
                              int64_t answered_utc_ms, const ClockZone& zone,
                              const std::string& kind);
// The line of a contact (without its newline).
std::string clock_contact_line(const ClockContact& c);
// Appends the line to the log; 0, or -1 when it cannot be written. Created new when missing,
// never through a link.
int clock_contact_append(const std::string& path, const ClockContact& c);
// Unix milliseconds of the PC clock now.
int64_t pc_utc_ms_now();

}  // namespace qlx
