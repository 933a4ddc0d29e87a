/*
 * Adds the two span columns to readouts, finds the smallest and largest t of each read-out in a
 * single scan of readings, writes them back and sets the version last.
 */
#include "store/schema_v7.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace qlx::store {

void schema_v7_step(SqlDb& db) {
  std::string big = db.dialect() == Dialect::Postgres ? "bigint" : "INTEGER";
  db.exec("ALTER TABLE readouts ADD COLUMN rows_first_t " + big +
              ";"
              "ALTER TABLE readouts ADD COLUMN rows_last_t " +
              big + ";",
          {});
  // One pass over the readings: a GROUP BY would sort them all first.
  std::unordered_map<int64_t, std::pair<int64_t, int64_t>> spans;
  db.scan({"readings", "readout_id, t", "", "", {}, {SqlKind::Int, SqlKind::Int}},
          [&](const SqlNumber* c, size_t rows) {
            for (size_t k = 0; k < rows; ++k, c += 2) {
              // A new read-out starts with t as both ends; times 50, 20, 70 give 50..50, then
              // 20..50, then 20..70.
              auto [it, fresh] = spans.try_emplace(c[0].i, c[1].i, c[1].i);
              if (fresh) continue;
              it->second.first = std::min(it->second.first, c[1].i);
              it->second.second = std::max(it->second.second, c[1].i);
            }
          });
  // A read-out without readings is not in the map, so its two columns stay NULL.
  for (const auto& [id, span] : spans)
    db.exec("UPDATE readouts SET rows_first_t = $1, rows_last_t = $2 WHERE readout_id = $3",
            {span.first, span.second, id});
  db.exec("UPDATE store_schema SET version = 7", {});
}

}  // namespace qlx::store
