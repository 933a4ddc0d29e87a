#pragma once
// Fields of a simulated logger's parameter set given by their text keys
// ("gsm_etal.webhost", "os.koeffs[1]"), for what the other settings do not cover: the
// network settings of a GSM logger, factory coefficients.
#include <string>
#include <utility>
#include <vector>

#include "common/formats/d_node.h"

namespace qlx::sim {

using ParValues = std::vector<std::pair<std::string, std::string>>;

// Sets each field from its text; false (and the key in `bad`) for an unknown key, an index
// outside the field or a value that is not a number for a numeric field.
bool par_values_apply(DNode& node, const ParValues& values, std::string* bad = nullptr);

}  // namespace qlx::sim
