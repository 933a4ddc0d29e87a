/*
 * Gathers what the store holds on one logger into a History: memory figures, distinct reading
 * times, usual spacing, logged events and the time span of each read-out. Event lines are sorted
 * by their text first and their kind second, so a period or clear line never counts as a damaged
 * record.
 */
#include "store/completeness_query.h"

#include <cstdlib>

#include "store/logger_memory.h"
#include "store/store_queries.h"

namespace qlx::store {

History completeness_history(SqlDb& db, int64_t logger_id, std::optional<int64_t> capacity) {
  History h;
  h.capacity = capacity;
  h.memory = memory_figures(db, logger_id);
  db.each("SELECT DISTINCT t FROM readings WHERE logger_id = $1 ORDER BY t", {logger_id},
          [&](const SqlRow& r) { h.readings.push_back(as_int(r[0])); });
  h.fallback_period_s = query_gaps(db, logger_id).period;
  for (const auto& r : db.query("SELECT t, kind, text FROM events WHERE logger_id = $1 AND t IS "
                                "NOT NULL ORDER BY t",
                                {logger_id})) {
    int64_t t = as_int(r[0]);
    std::string kind = as_text(r[1]), text = as_text(r[2]);
    if (text.rfind("<PERIOD: ", 0) == 0) {
      // The number starts right after the 9 characters of the prefix; atoll gives 0 where there is
      // none, and such a line is dropped.
      long long p = std::atoll(text.c_str() + 9);
      if (p > 0) h.periods.push_back({t, p});
    } else if (text.rfind("<MEMORY CLEAR>", 0) == 0) {
      h.clears.push_back(t);
    } else if (kind == "error") {
      h.damaged.push_back(t);
    }
  }
  // The inner join leaves out a read-out that no stored reading points to.
  for (const auto& r : db.query("SELECT min(g.t), max(g.t), r.complete FROM readings g JOIN "
                                "readouts r ON r.readout_id = g.readout_id WHERE g.logger_id = $1 "
                                "GROUP BY g.readout_id, r.complete ORDER BY min(g.t)",
                                {logger_id})) {
    ReadoutSpan s;
    s.first_t = as_int(r[0]);
    s.last_t = as_int(r[1]);
    s.complete = is_null(r[2]) ? -1 : int(as_int(r[2]));
    h.readouts.push_back(s);
  }
  return h;
}

}  // namespace qlx::store
