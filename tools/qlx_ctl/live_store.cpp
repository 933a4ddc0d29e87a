/*
 * Writes the channel values one beacon brought into the readings store. open must have succeeded
 * before add, which uses the database without checking it; both turn exceptions into a message and
 * false.
 */
#include "tools/qlx_ctl/live_store.h"

#include <cstdio>
#include <cstdlib>

#include "store/live_readings.h"
#include "store/store.h"

namespace qlx::ctl {

bool LiveStore::open(const std::string& spec, std::string& error) {
  try {
    db_ = store::store_open(store::store_choice(spec));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool LiveStore::add(const LoggerState& s, int64_t beacon_ms, std::string& error) {
  std::vector<store::LiveReadingRow> rows;
  for (const auto& [quantity, v] : s.values) {
    // Only what this beacon brought: the others are older and stored already.
    if (v.time_ms != beacon_ms || quantity.rfind("ch", 0) != 0) continue;
    // Skips the two letters "ch", so "ch12" gives channel 12.
    rows.push_back({std::atoi(quantity.c_str() + 2), v.time_ms, v.value, v.unit, s.interface});
  }
  // A beacon without channel values counts as success and leaves the store untouched.
  if (rows.empty()) return true;
  char serial[8], net[4];
  std::snprintf(serial, sizeof serial, "%06X", s.serial & 0xFFFFFFu);
  std::snprintf(net, sizeof net, "%02X", unsigned(s.net) & 0xFFu);
  try {
    store::add_live_readings(*db_, serial, net, rows);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace qlx::ctl
