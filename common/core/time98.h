#pragma once
// The system's time base: seconds since 1998-01-01 00:00:00.
#include <cstdint>

namespace qlx {

constexpr uint32_t TIME98_OFFSET = 883612800;  // Unix time of 1998-01-01 00:00:00

// Mode 3: "YYYYMMDDhhmmss"; every other mode: "DD.MM.YYYY hh:mm:ss". Every fourth year from
// 2000 counts as a leap year (2100 included, as the loggers count). Returns the end of the
// written text; buf needs 20 bytes.
char* time98_format(uint32_t t, char* buf, int mode);
// The PC clock as time98.
uint32_t time98_now();
// The PC clock as time98 of the local time, as the loggers' clocks run.
uint32_t time98_local_now();

}  // namespace qlx
