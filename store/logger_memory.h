#pragma once
// The store's figures of each logger's memory, kept up to date by the ingest of each newer
// read-out: its size (from the identify before the read-out), the write and read positions,
// the bytes one reading takes in it and the fill rate between two read-outs that follow one
// another.
#include <cstdint>
#include <optional>
#include <vector>

#include "store/memory_wrap.h"
#include "store/readout_source.h"
#include "store/sql_db.h"

namespace qlx::store {

// Inside the ingest's transaction. reading_times: the reading times the read-out brought;
// period_s: the period of the set in force at its end (0 unknown).
void memory_after_ingest(SqlDb& db, int64_t logger_id, int64_t readout_id, const ReadoutSource& src,
                         int64_t reading_times, int64_t period_s);
// Nothing before the first read-out with a record.
std::optional<MemoryFigures> memory_figures(SqlDb& db, int64_t logger_id);
// The times the logger was read out (Unix seconds), for its collection cadence.
std::vector<int64_t> readout_times(SqlDb& db, int64_t logger_id);

}  // namespace qlx::store
