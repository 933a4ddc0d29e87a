#pragma once
// The newest reading of a readout file: its time (UTC) and each channel's value, name and
// unit. A read-out may bring days of readings; only the newest is shown live.
#include <nlohmann/json.hpp>
#include <string>

namespace qlx::ctl {

// {"time": "2026-12-19T06:00:00Z", "values": {"ch1": {"name", "value", "unit", "time"}}};
// null when the file holds no timed reading with a value.
nlohmann::json newest_reading(const std::string& qlb_path);

}  // namespace qlx::ctl
