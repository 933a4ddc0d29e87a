#pragma once
// A table for people: a header and rows, each column as wide as its widest cell.
#include <string>
#include <vector>

namespace qlx::storetool {

std::string text_table(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);

}  // namespace qlx::storetool
