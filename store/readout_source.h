#pragma once
// What the store learns about a read-out before decoding it: the file (name, size, SHA-256)
// and, from the record beside it when there is one, the logger, the memory range, when and
// through what it was read, whether it is complete, and the zone of the logger's clock.
#include <cstdint>
#include <optional>
#include <string>

#include "common/core/clock_zone.h"

namespace qlx::store {

struct ReadoutSource {
  std::string path, file_name;
  int64_t bytes = 0;
  std::string sha256;
  uint32_t serial = 0;
  std::string net;  // "01"; empty when unknown
  bool have_record = false;
  std::optional<int64_t> first_address, last_address, read_at;  // read_at: Unix seconds
  // From the identify before the read-out: the memory's size and the write position.
  std::optional<int64_t> memory_bytes, written_bytes;
  std::string interface, pc;
  int complete = -1;  // 1 complete, 0 partial, -1 unknown (no record)
  ClockZone zone;     // of the logger's clock: the recorded one, else this PC's
  bool zone_recorded = false;
};

// Reads the facts; throws StoreError for a file that cannot be read, a record that cannot be
// read or whose SHA-256 is not the file's, and a file whose logger is not known.
ReadoutSource readout_source(const std::string& qlb_path);

// "2026-12-18T23:40:00Z" as Unix seconds; nothing for another text.
std::optional<int64_t> parse_iso_utc(const std::string& text);

}  // namespace qlx::store
