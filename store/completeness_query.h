#pragma once
// The history a logger's completeness is computed from, as the store holds it: its reading
// times, the period and clear lines and damaged records of its read-outs, and the span and
// result of each read-out.
#include <cstdint>
#include <optional>

#include "store/completeness.h"
#include "store/sql_db.h"

namespace qlx::store {

// capacity: the readings the logger's memory holds, where the caller gives it; else the
// store's figures of the logger's memory tell when it wraps.
History completeness_history(SqlDb& db, int64_t logger_id, std::optional<int64_t> capacity);

}  // namespace qlx::store
