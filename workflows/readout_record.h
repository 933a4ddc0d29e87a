#pragma once
// The record beside a readout file ("SNO_TIME.qlb.json"): which logger, through which
// interface, which part of its memory, how many attempts, when, the SHA-256 of the file and
// how the read-out ended. With it a user can show later that a file is complete and
// unchanged.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "common/core/clock_zone.h"
#include "common/core/file_sha256.h"

namespace qlx {

struct ReadoutFacts {
  uint32_t serial = 0;
  int net = 0;
  std::string interface;  // as the shell names it, e.g. "(PC local)"
  int start_address = 0;  // device memory address of the first byte read
  int end_address = 0;    // the address after the last byte read
  long bytes = 0;         // bytes received over all attempts
  int attempts = 0;
  std::time_t start_time = 0;  // seconds since 1970, UTC
  std::time_t end_time = 0;
  // "complete" (the driver reported success) or "partial" (stopped after some bytes; a
  // read-out that received nothing leaves no file and no record). "running" while the
  // read-out goes on: a record that still says so after its program ended belongs to a
  // read-out that was killed, and is mended from its file at the next read-out.
  std::string result;
  int result_code = 0;     // the driver's result of the last attempt
  bool recovered = false;  // end and size taken from the file of a killed read-out
  // The identify before the read-out: the memory's size and the write position; -1 unknown.
  // With them the store knows when the memory wraps.
  long long memory_bytes = -1, written_bytes = -1;
  // The PC's zone at the read-out: the logger's clock runs on its standard time, so a later
  // conversion, on any machine and in any season, gets the same UTC times from it.
  ClockZone zone;
};

// The path of the record of a readout file: the file's path with ".json" appended.
std::string readout_record_path(const std::string& qlb_path);
// "2026-12-18T23:40:00Z"
std::string iso8601_utc(std::time_t t);
// Hashes the readout file and writes its record (replacing an older one whole): 0, -1 the
// file cannot be read, -2 the record cannot be written.
int readout_record_write(const std::string& qlb_path, const ReadoutFacts& facts);
// The facts of a record file; nothing when it cannot be read or is not a read-out record.
std::optional<ReadoutFacts> readout_record_read(const std::string& record_path);
// The zone of a readout file's record ("time_zone", "standard_offset_west_s"): 1 found, 0 no
// record, -1 a record without a usable offset (an older one, or damaged).
int readout_record_zone(const std::string& qlb_path, ClockZone& out);
// True when the record of a readout file says the read-out stopped early ("partial").
bool readout_record_partial(const std::string& qlb_path);
// The zone a conversion of a readout file reads its logger times in: `tz` when given (false
// when it names no zone), else the record's, else this PC's with a warning in `note` (empty
// otherwise).
bool readout_clock_zone(const std::string& qlb_path, const std::string& tz, ClockZone& out,
                        std::string& note);

}  // namespace qlx
