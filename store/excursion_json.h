#pragma once
// The excursions a read-out showed for the first time, as every tool's store result carries
// them (qlx_ctl collect and readout, qlx_store ingest): [{"channel":N,"name":"...",
// "unit":"...","kind":"high"|"low","limit":x,"start":"ISO UTC","end":"ISO UTC"|null,
// "extreme":x}].
#include <nlohmann/json.hpp>
#include <vector>

#include "store/readout_ingest.h"

namespace qlx::store {

nlohmann::json excursions_json(const std::vector<FoundExcursion>& found);

}  // namespace qlx::store
