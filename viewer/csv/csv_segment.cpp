/*
 * Turns a run of CSV lines into per-column points, labels, events and optional work-file text, all
 * collected in one CsvSegment. parse_segment splits a data line with scan_fields, then passes its
 * fields through normalised_field and, for values, field_value. Lines are numbered from 1 within
 * the segment. A line that ends the run leaves nothing in the output, and stop points at its first
 * character.
 */
#include "viewer/csv/csv_segment.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "viewer/csv/work_file_writer.h"

namespace qlx {

bool starts_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // toupper needs a value in the unsigned char range; a negative char would be undefined
    // behaviour.
    if (std::toupper(static_cast<unsigned char>(s[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// With separator ';', the line "12;10:00;21.5" and i = 2 give the fields (3, 5) and (9, 4). Two
// separators in a row give a field of length 0.
int scan_fields(std::string_view l, size_t i, char sep_char, CsvField* out, int max) {
  const unsigned char sep = static_cast<unsigned char>(sep_char);
  int n = 0;
  while (n < max && i < l.size() && static_cast<unsigned char>(l[i]) == sep) {
    ++i;
    while (i < l.size() && l[i] == ' ') ++i;
    const size_t from = i;
    const size_t limit = std::min(l.size(), from + size_t(CSV_FIELD_MAX));
    while (i < limit) {
      unsigned char c = static_cast<unsigned char>(l[i]);
      if (c == sep || c < 32 || c > 127) break;
      ++i;
    }
    out[n++] = {uint32_t(from), uint32_t(i - from)};
    // A field that ended early ("21.5°C", or too long) loses its rest, not the later fields.
    while (i < l.size() && static_cast<unsigned char>(l[i]) != sep) ++i;
  }
  return n;
}

std::string_view normalised_field(std::string_view raw, char decimal, char* buf) {
  if (decimal == '.' || raw.find(decimal) == std::string_view::npos) return raw;
  // buf must have room for raw.size() characters, and the returned view holds only until buf is
  // used again.
  for (size_t k = 0; k < raw.size(); ++k) buf[k] = raw[k] == decimal ? '.' : raw[k];
  return std::string_view(buf, raw.size());
}

bool field_value(std::string_view text, double& v, bool& counts) {
  if (text.empty()) return false;
  if (text.size() == 4 && text.substr(1) == "NAN") {
    v = 0;
    counts = false;
    return true;
  }
  counts = true;
  if (!plain_decimal(text, '.', v)) {
    v = text_to_double(text);
    // A NaN would pass through clamp unchanged and then count as a gap, so it becomes 0.
    if (std::isnan(v)) v = 0;
  }
  v = std::clamp(v, -CSV_VALUE_LIMIT, CSV_VALUE_LIMIT);
  return true;
}

namespace {
void put_long(std::string& s, long v) {
  char tmp[24];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  s.append(tmp, r.ptr);
}
}  // namespace

void parse_segment(const char* begin, const char* end, CsvSeparator sep, int column_count,
                   bool with_work, CsvSegment& out) {
  out.columns.resize(size_t(column_count));
  CsvField fields[CSV_VALUE_FIELDS_MAX + 2];
  char buf[CSV_FIELD_MAX + 1];
  const char* p = begin;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    // A last line without a newline is left to the loader as well.
    if (!nl || size_t(nl - p) > size_t(CSV_LINE_MAX - 1)) break;
    std::string_view l(p, size_t(nl - p));
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (starts_nocase(l, "<LOGGER: $") || l.substr(0, 2) == "NO" || l.substr(0, 2) == "Nr") break;
    const uint32_t x = uint32_t(out.lines + 1);
    size_t after = 0;
    long number = leading_number(l, after);
    if (after != 0 && number != 0) {
      int n = scan_fields(l, after, sep.sep, fields, column_count + 2);
      // The first field is the label: with 3 columns up to 5 fields are scanned, and n = 5 means a
      // fourth value. Leaving before any output keeps the line whole for the loader.
      if (n - 1 > column_count) break;  // a new column: the loader names it
      out.has_data = true;
      if (with_work) put_long(out.work, number);
      for (int f = 0; f < n; ++f) {
        std::string_view text =
            normalised_field(l.substr(fields[f].from, fields[f].len), sep.decimal, buf);
        if (with_work) {
          out.work.append(WORK_SEPARATOR);
          out.work.append(text);
        }
        if (f == 0) {
          out.label_x.push_back(x);
          out.label_pool.append(text);
          // The ends are running totals: the labels "ab" and "cde" give 2 and 5.
          out.label_end.push_back(uint32_t(out.label_pool.size()));
          continue;
        }
        CsvSegment::Column& c = out.columns[size_t(f - 1)];
        double v;
        bool counts = false;
        // An empty field becomes a NaN point, and counts stays false so that min and max ignore
        // it.
        if (!field_value(text, v, counts)) v = std::numeric_limits<double>::quiet_NaN();
        if (counts) {
          // The first counted value sets both, or the initial 0 could pass for a real extreme.
          if (c.count == 0) {
            c.min = c.max = v;
          } else {
            c.min = std::min(c.min, v);
            c.max = std::max(c.max, v);
          }
          ++c.count;
        }
        c.xs.push_back(x);
        c.ys.push_back(v);
      }
      if (with_work) out.work.push_back('\n');
    } else {
      if (l.substr(0, 6) == "Alarms") break;
      if (with_work) {
        out.work.append(l);
        out.work.push_back('\n');
      }
      out.events.emplace_back(x, event_kind(l));
      ++out.event_lines;
    }
    ++out.lines;
    p = nl + 1;
  }
  out.stop = p;
}

}  // namespace qlx
