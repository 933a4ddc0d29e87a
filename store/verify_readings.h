#pragma once
// The readings half of verify: every reading into the digest of the read-out it names, in the
// order the digest was taken. The readings are split at times no read-out's readings span,
// and the parts are read side by side, each on a connection of its own.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/sql_db.h"

namespace qlx::store {

// A read-out as this check knows it from its record.
struct ReadoutRows {
  int64_t id = 0, logger = 0;
  std::optional<int64_t> first_t, last_t;  // the span of the readings it added
  int64_t readings = 0;                    // how many it added (to share out the work)
  std::string rows_sha;                    // empty: stored without a digest
};

struct ReadingsCheck {
  int64_t readings = 0;
  // Read-outs with a digest (of the logger asked for, or whose id a reading of it names)
  // whose readings were changed, added or removed.
  std::vector<int64_t> changed;
  // Readings that name a read-out not in the list: read-out id -> logger id -> count.
  std::map<int64_t, std::map<int64_t, int64_t>> unknown;
};

// only: the readings of this logger alone. threads: 0 for as many as the machine has (up to
// 16); the work is split only where the read-outs' spans allow it.
ReadingsCheck check_readings(SqlDb& db, const std::vector<ReadoutRows>& readouts,
                             std::optional<int64_t> only, int threads);

}  // namespace qlx::store
