#pragma once
// The excursions a read-out showed for the first time, as collect's and readout's store result
// carries them: [{"channel":N,"name":"...","unit":"...","kind":"high"|"low","limit":x,
// "start":"ISO UTC","end":"ISO UTC"|null,"extreme":x}].
#include <nlohmann/json.hpp>
#include <vector>

#include "store/readout_ingest.h"

namespace qlx::ctl {

nlohmann::json excursions_json(const std::vector<store::FoundExcursion>& found);

}  // namespace qlx::ctl
