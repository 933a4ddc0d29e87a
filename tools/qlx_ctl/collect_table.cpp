/*
 * Carries collection rows between their three forms: the struct, the JSON document and the aligned
 * text table. rows_json and rows_from_json mirror each other, so a field added to one belongs in
 * the other too. rows_status reduces the rows to one exit status, which rows_json puts into the
 * document.
 */
#include "tools/qlx_ctl/collect_table.h"

#include <algorithm>

#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/iface_choice.h"

namespace qlx::ctl {

nlohmann::json rows_json(const std::vector<CollectRow>& rows) {
  nlohmann::json list = nlohmann::json::array();
  for (const CollectRow& r : rows) {
    list.push_back({{"interface", r.interface},
                    {"device", r.device},
                    {"name", r.name},
                    {"result", r.result},
                    {"bytes", r.bytes},
                    {"attempts", r.attempts},
                    {"file", r.file},
                    {"status", r.status},
                    {"files", r.files},
                    {"store", r.store}});
    // The key is left out when there is no warning, and rows_from_json then leaves the member
    // null.
    if (!r.memory_wrap.is_null()) list.back()["memory_wrap"] = r.memory_wrap;
  }
  return {{"loggers", list}, {"status", rows_status(rows)}};
}

std::vector<CollectRow> rows_from_json(const nlohmann::json& doc) {
  std::vector<CollectRow> rows;
  // A text that failed to parse arrives as a discarded value, is no object and gives no rows.
  if (!doc.is_object() || !doc.contains("loggers") || !doc["loggers"].is_array()) return rows;
  for (const nlohmann::json& j : doc["loggers"]) {
    CollectRow r;
    r.interface = j.value("interface", "");
    r.device = j.value("device", "");
    r.name = j.value("name", "");
    r.result = j.value("result", "");
    r.bytes = j.value("bytes", 0L);
    r.attempts = j.value("attempts", 0);
    r.file = j.value("file", "");
    r.status = j.value("status", 0);
    if (j.contains("files")) r.files = j["files"];
    if (j.contains("store")) r.store = j["store"];
    if (j.contains("memory_wrap")) r.memory_wrap = j["memory_wrap"];
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string rows_table(const std::vector<CollectRow>& rows) {
  std::vector<std::vector<std::string>> cells = {
      {"LOGGER", "INTERFACE", "BYTES", "ATTEMPTS", "RESULT", "FILE"}};
  for (const CollectRow& r : rows)
    cells.push_back({r.device, interface_short_name(r.interface), std::to_string(r.bytes),
                     std::to_string(r.attempts), r.result, r.file.empty() ? "-" : r.file});
  std::vector<size_t> width(6, 0);
  for (const auto& row : cells)
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  std::string out;
  for (const auto& row : cells) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      // Bytes and attempts are aligned right, the rest left: 120 under the heading BYTES becomes "
      // 120". The last column gets no padding, so no line ends in blanks.
      bool number = i == 2 || i == 3;
      std::string pad(width[i] - row[i].size(), ' ');
      line += number ? pad + row[i] : row[i] + (i + 1 < row.size() ? pad : "");
      if (i + 1 < row.size()) line += "  ";
    }
    out += line + "\n";
  }
  return out;
}

int rows_status(const std::vector<CollectRow>& rows) {
  bool unreached = false;
  for (const CollectRow& r : rows) {
    // A failure decides at once and outranks an unreached row before it: EXIT_UNREACHED followed
    // by EXIT_FAILED gives EXIT_FAILED. A usage error counts as a failure too.
    if (r.status == EXIT_FAILED || r.status == EXIT_USAGE) return EXIT_FAILED;
    if (r.status == EXIT_UNREACHED) unreached = true;
  }
  return unreached ? EXIT_UNREACHED : EXIT_OK;
}

}  // namespace qlx::ctl
