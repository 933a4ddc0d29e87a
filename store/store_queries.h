#pragma once
// What people and scripts ask the store: the loggers with their spans, a logger's read-outs,
// the gaps in its readings, and a series of readings in the shape of the tidy export.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "store/sql_db.h"

namespace qlx::store {

// "A101" or "00A101" as the store names loggers ("00A101"); false for another text.
bool serial_key(const std::string& text, std::string& out);
// The logger's id; throws StoreError when the store does not hold it.
int64_t logger_id_of(SqlDb& db, const std::string& serial);

struct LoggerSummary {
  std::string serial, net, name;
  int64_t channels = 0, readings = 0, readouts = 0, gaps = 0;
  std::optional<int64_t> first, last, last_readout;  // Unix seconds
};
std::vector<LoggerSummary> query_loggers(SqlDb& db);

struct ReadoutSummary {
  int64_t id = 0;
  std::string file_name, sha256, interface, pc, time_zone;
  std::optional<int64_t> first_address, last_address, read_at;
  int complete = -1;  // 1, 0, -1 unknown
  int64_t readings = 0, duplicates = 0, conflicts = 0, decoder_errors = 0;
};
std::vector<ReadoutSummary> query_readouts(SqlDb& db, const std::string& serial);

struct Gap {
  int64_t after = 0;   // the last reading before the gap
  int64_t before = 0;  // the first reading after it
};
struct GapReport {
  int64_t period = 0;  // the logger's usual spacing of readings (seconds); 0 fewer than two
  std::vector<Gap> gaps;
};
// Intervals longer than 1.5 periods with no reading of any channel.
GapReport query_gaps(SqlDb& db, int64_t logger_id);

enum class SeriesFormat { Csv, JsonLines };
struct SeriesQuery {
  std::string serial;
  std::optional<int> channel;
  std::optional<int64_t> from, to;  // from <= t < to
  SeriesFormat format = SeriesFormat::Csv;
  // The logger's own clock instead of the time corrected by its clock contacts.
  bool logger_time = false;
};
// Writes the readings as the tidy export does (time, one column per channel, event), at their
// corrected times unless asked for the logger's; from and to are in the same times. Returns
// the rows written, or -1 when `out` could not be written.
int64_t write_series(SqlDb& db, const SeriesQuery& q, FILE* out);

// Unix seconds as "YYYY-MM-DDThh:mm:ssZ".
std::string iso_utc(int64_t t);
// "2026-03-01", "2026-03-01T12:00", "2026-03-01 12:00:00Z" (UTC) as Unix seconds.
std::optional<int64_t> parse_time_arg(const std::string& text);

}  // namespace qlx::store
