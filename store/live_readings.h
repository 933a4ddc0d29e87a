#pragma once
// Live values heard in the loggers' beacons, kept apart from the read-out readings.
#include <cstdint>
#include <string>
#include <vector>

#include "store/sql_db.h"

namespace qlx::store {

struct LiveReadingRow {
  int channel = 0;
  int64_t t_ms = 0;  // UTC, when the beacon was heard
  double value = 0;
  std::string unit, interface;
};

// Stores the values of one beacon (logger serial "00A101", net "01"); a reading already
// stored (same logger, channel and time) is kept as it is. Returns how many were new.
int add_live_readings(SqlDb& db, const std::string& serial, const std::string& net,
                      const std::vector<LiveReadingRow>& rows);
// A logger's live readings in time order, from from_ms to to_ms (inclusive).
std::vector<LiveReadingRow> query_live_readings(SqlDb& db, const std::string& serial,
                                                int64_t from_ms, int64_t to_ms);

}  // namespace qlx::store
