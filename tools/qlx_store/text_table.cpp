/*
 * Lays out a header and rows as plain text in two passes: the first finds the widest cell of each
 * column, the second pads the cells to that width. The header fixes the number of columns, and
 * cells beyond it are left out.
 */
#include "tools/qlx_store/text_table.h"

#include <algorithm>

namespace qlx::storetool {

namespace {

// Characters as a terminal shows them: UTF-8 continuation bytes take no column.
size_t shown_width(const std::string& s) {
  // A continuation byte has the top bits 10. For "é", C3 A9, only C3 is counted, so the width is
  // 1.
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

std::string text_table(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> w(header.size());
  for (size_t i = 0; i < header.size(); ++i) w[i] = shown_width(header[i]);
  for (const auto& r : rows)
    for (size_t i = 0; i < r.size() && i < w.size(); ++i) w[i] = std::max(w[i], shown_width(r[i]));
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size() && i < w.size(); ++i) {
      out += cells[i];
      // Two spaces part the columns: "ab" in a column 6 wide gets 6 - 2 + 2 = 6 spaces. The last
      // cell gets none, so lines don't end in padding.
      if (i + 1 < cells.size()) out.append(w[i] - shown_width(cells[i]) + 2, ' ');
    }
    out += '\n';
  };
  line(header);
  for (const auto& r : rows) line(r);
  return out;
}

}  // namespace qlx::storetool
