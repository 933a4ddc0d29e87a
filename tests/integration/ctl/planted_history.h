#pragma once
// A store that has seen a logger read once a day: two earlier read-outs, a day apart, the last
// a day ago, so a collection now follows that cadence.
#include <ctime>
#include <string>

#include "store/store.h"

namespace qlx::test {

inline void plant_daily_readouts(const std::string& db_file, const std::string& serial) {
  auto s = store::store_open(db_file);
  int64_t now = int64_t(std::time(nullptr));
  s->exec("INSERT INTO loggers (serial) VALUES ($1)", {serial});
  for (int day : {2, 1})
    s->exec(
        "INSERT INTO readouts (logger_id, file_name, file_bytes, sha256, read_at, stored_at) "
        "SELECT logger_id, 'earlier.qlb', 0, $1, $2, $2 FROM loggers WHERE serial = $3",
        {serial + std::to_string(day), now - day * 86400, serial});
}

}  // namespace qlx::test
