/*
 * Recognises and splits tables that have a plain header row instead of the shell's. generic_header
 * decides from the first line alone and fixes the separator; rows are then cut by split_fields and
 * their fields tested one by one with generic_number. shell_table_ahead is the check to make
 * beforehand, because a note above a shell table can pass for a header.
 */
#include "viewer/csv/csv_generic.h"

#include <charconv>

#include "viewer/csv/csv_segment.h"

namespace qlx {

// Always yields at least one field, and a separator at the end yields an empty last one. Spaces
// around an unquoted field are dropped, those inside quotes stay: `a; "b;""c"""` gives `a` and
// `b;"c"`.
void split_fields(std::string_view l, char sep, std::vector<std::string>& out) {
  out.clear();
  size_t i = 0;
  for (;;) {
    std::string f;
    while (i < l.size() && l[i] == ' ') ++i;
    if (i < l.size() && l[i] == '"') {
      ++i;
      while (i < l.size()) {
        if (l[i] == '"') {
          if (i + 1 < l.size() && l[i + 1] == '"') {
            f.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        f.push_back(l[i++]);
      }
      while (i < l.size() && l[i] != sep) ++i;
    } else {
      size_t from = i;
      while (i < l.size() && l[i] != sep) ++i;
      f.assign(l.substr(from, i - from));
      while (!f.empty() && f.back() == ' ') f.pop_back();
    }
    out.push_back(std::move(f));
    if (i >= l.size()) break;
    ++i;  // the separator
  }
}

bool shell_table_ahead(std::string_view text, int max_lines) {
  size_t at = 0;
  for (int n = 0; n < max_lines && at < text.size(); ++n) {
    size_t nl = text.find('\n', at);
    std::string_view l = text.substr(at, nl == std::string_view::npos ? nl : nl - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (starts_nocase(l, "<LOGGER: $")) return true;
    if (l.substr(0, 2) == "NO" || l.substr(0, 2) == "Nr") {
      CsvSeparator sep;
      if (parse_header(l, sep).is_header) return true;
    }
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return false;
}

bool generic_header(std::string_view l, GenericHeader& out) {
  if (l.empty() || l[0] == '<' || l.substr(0, 2) == "NO" || l.substr(0, 2) == "Nr" ||
      l.substr(0, 6) == "Alarms")
    return false;
  size_t end = 0;
  // A line that starts with a number is taken for data, not for names.
  if (leading_number(l, end), end != 0) return false;
  size_t counts[3] = {0, 0, 0};
  const char seps[3] = {',', ';', '\t'};
  for (char c : l)
    for (int k = 0; k < 3; ++k) counts[k] += c == seps[k];
  int best = 0;
  // Only a higher count wins, so a tie goes to the earlier sign in `seps`.
  for (int k = 1; k < 3; ++k)
    if (counts[k] > counts[best]) best = k;
  if (counts[best] == 0) return false;
  if (!separator_from(seps[best], out.sep)) return false;
  std::vector<std::string> fields;
  split_fields(l, out.sep.sep, fields);
  out.names.clear();
  // Field 0 heads the label column, so names[0] belongs to the first value column.
  for (size_t k = 1; k < fields.size() && int(out.names.size()) < CSV_NAMED_COLUMNS; ++k)
    out.names.push_back(cut_name(fields[k]));
  out.has_event_column = !out.names.empty() && out.names.back() == "event";
  if (out.has_event_column) out.names.pop_back();
  return true;
}

bool generic_number(std::string_view text, char decimal, double& v) {
  if (text.empty()) return false;
  char buf[CSV_FIELD_MAX + 1];
  // Tested before the call below, as buf is sized by CSV_FIELD_MAX.
  if (text.size() > size_t(CSV_FIELD_MAX)) return false;
  std::string_view t = normalised_field(text, decimal, buf);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

}  // namespace qlx
