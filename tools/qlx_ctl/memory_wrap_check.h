#pragma once
// Before a wrap loses readings: after a logger's identify and read-out, when its memory will
// wrap (its figures now, with the store's or the data folder's knowledge of how fast it
// fills), and whether the next collection, as far apart as the last ones, comes too late.
#include <nlohmann/json.hpp>
#include <optional>

#include "store/memory_wrap.h"
#include "tools/qlx_ctl/device_readout.h"

namespace qlx::ctl {

// Nothing when the memory is safe or too little is known to tell (no memory size, fewer than
// two collections).
std::optional<store::WrapWarning> memory_wrap_check(DeviceSession& s, const ReadoutOutcome& o);
// {"at":"ISO UTC","readings_at_risk":N,"message":"..."}
nlohmann::json wrap_json(const store::WrapWarning& w);

}  // namespace qlx::ctl
