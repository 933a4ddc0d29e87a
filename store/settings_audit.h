#pragma once
// A logger's settings as the store compares them between read-outs: name, periods, memory
// mode and per channel the sensor, unit, logging and alarm limits. When a read-out brings a
// set that differs from the one in force before, one entry of the audit trail names what
// changed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "store/sql_db.h"

namespace qlx::store {

// Setting name ("period", "channel 2 high limit") to its value as text.
using Settings = std::map<std::string, std::string>;

Settings settings_of(const DNode& d);
// "period 600 s -> 300 s", one line per setting changed, added or gone.
std::vector<std::string> settings_changes(const Settings& before, const Settings& after);

// Inside the ingest's transaction: keeps the settings of the newest read-out and audits a
// change against those in force before it. An older read-out stored late changes nothing.
// Returns the changes audited.
std::vector<std::string> settings_after_ingest(SqlDb& db, int64_t logger_id, int64_t readout_id,
                                               std::optional<int64_t> read_at, const Settings& now,
                                               const std::string& file_name);

}  // namespace qlx::store
