#include "store/logger_memory.h"

#include <algorithm>

namespace qlx::store {

namespace {

// A read-out needs this many readings before its bytes per reading say more than its
// headers and events.
constexpr int64_t MEASURE_READINGS = 8;

}  // namespace

std::optional<MemoryFigures> memory_figures(SqlDb& db, int64_t logger_id) {
  auto rows = db.query(
      "SELECT memory_bytes, written_bytes, read_bytes, at_t, bytes_per_reading, period_s, "
      "fill_bytes_per_s FROM logger_memory WHERE logger_id = $1",
      {logger_id});
  if (rows.empty()) return std::nullopt;
  const SqlRow& r = rows[0];
  MemoryFigures m;
  m.size_bytes = as_int(r[0]);
  m.written_bytes = as_int(r[1]);
  m.read_bytes = as_int(r[2]);
  m.at = as_int(r[3]);
  m.bytes_per_reading = as_double(r[4]);
  m.period_s = as_int(r[5]);
  m.fill_bytes_per_s = as_double(r[6]);
  return m;
}

void memory_after_ingest(SqlDb& db, int64_t logger_id, int64_t readout_id, const ReadoutSource& src,
                         int64_t reading_times, int64_t period_s) {
  if (!src.read_at || !src.last_address) return;
  std::optional<MemoryFigures> old = memory_figures(db, logger_id);
  // A read-out older than the figures (a late catch-up, a store rebuilt out of order) tells
  // nothing about the memory now, except its size where that was not known.
  if (old && old->at > *src.read_at) {
    if (old->size_bytes <= 0 && src.memory_bytes)
      db.exec("UPDATE logger_memory SET memory_bytes = $1 WHERE logger_id = $2",
              {*src.memory_bytes, logger_id});
    return;
  }
  MemoryFigures m = old.value_or(MemoryFigures{});
  int64_t first = src.first_address.value_or(0), last = *src.last_address;
  if (src.memory_bytes && *src.memory_bytes > 0) m.size_bytes = *src.memory_bytes;
  if (old) {
    double rate = fill_rate_between(old->read_bytes, old->at, first, last, *src.read_at);
    if (rate > 0) m.fill_bytes_per_s = rate;
  }
  // What was read is read, also where the read-out stopped early; what the logger had
  // written by then is the larger of the identify's figure and the end of the read-out.
  m.read_bytes = last;
  m.written_bytes = std::max(last, src.written_bytes.value_or(0));
  m.at = *src.read_at;
  // Of a wrapped memory a read-out gets no more than its size, however far the addresses run.
  int64_t read = last - first;
  if (m.size_bytes > 0) read = std::min(read, m.size_bytes);
  if (reading_times >= MEASURE_READINGS && read > 0)
    m.bytes_per_reading = double(read) / double(reading_times);
  if (period_s > 0) m.period_s = period_s;
  db.exec(
      "INSERT INTO logger_memory (logger_id, memory_bytes, written_bytes, read_bytes, at_t, "
      "bytes_per_reading, period_s, fill_bytes_per_s, readout_id) VALUES ($1, $2, $3, $4, $5, "
      "$6, $7, $8, $9) ON CONFLICT (logger_id) DO UPDATE SET memory_bytes = "
      "excluded.memory_bytes, written_bytes = excluded.written_bytes, read_bytes = "
      "excluded.read_bytes, at_t = excluded.at_t, bytes_per_reading = excluded.bytes_per_reading, "
      "period_s = excluded.period_s, fill_bytes_per_s = excluded.fill_bytes_per_s, readout_id = "
      "excluded.readout_id",
      {logger_id, m.size_bytes > 0 ? SqlValue(m.size_bytes) : SqlValue(), m.written_bytes,
       m.read_bytes, m.at, m.bytes_per_reading > 0 ? SqlValue(m.bytes_per_reading) : SqlValue(),
       m.period_s > 0 ? SqlValue(m.period_s) : SqlValue(),
       m.fill_bytes_per_s > 0 ? SqlValue(m.fill_bytes_per_s) : SqlValue(), readout_id});
}

std::vector<int64_t> readout_times(SqlDb& db, int64_t logger_id) {
  std::vector<int64_t> out;
  for (const SqlRow& r : db.query("SELECT read_at FROM readouts WHERE logger_id = $1 AND read_at "
                                  "IS NOT NULL ORDER BY read_at",
                                  {logger_id}))
    out.push_back(as_int(r[0]));
  return out;
}

}  // namespace qlx::store
