/*
 * Picks a CSV line apart into its separator and decimal sign, numbers, column names and alarm
 * limits. parse_header and parse_alarms take the separator from a fixed position in the line and
 * hand it back, so that the caller can split later lines by it. Floating-point text goes through
 * std::from_chars, which accepts no leading plus and knows only the point as decimal sign, so the
 * scanners adapt the text first. Nothing is kept between calls.
 */
#include "viewer/csv/csv_fields.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/core/code_page.h"
#include "viewer/csv/csv_types.h"

namespace qlx {

// On false `out` keeps its old value.
bool separator_from(char c, CsvSeparator& out) {
  switch (c) {
    case ',':
      out = {',', '.'};
      return true;
    case ';':
      out = {';', ','};
      return true;
    case '\t':
      out = {'\t', ','};
      return true;
    default:
      return false;
  }
}

// `end` is the index after the last digit, counted from the start of the line, or 0 when there are
// no digits; this tells "no number" from a real 0. "  12;" gives 12 with `end` 4.
long leading_number(std::string_view line, size_t& end) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) neg = line[i++] == '-';
  long v = 0;
  size_t digits_from = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    // From 10^11 on the value stops growing but digits are still consumed, so `end` stays right
    // and a 64-bit long cannot overflow.
    if (v < 100000000000L) v = v * 10 + (line[i] - '0');
    ++i;
  }
  end = i == digits_from ? 0 : i;
  return neg ? -v : v;
}

double text_to_double(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  double v = 0;
  const char* b = text.data() + i;
  auto r = std::from_chars(b, text.data() + text.size(), v);
  if (r.ec != std::errc()) {
    // Out of range still has a sign and a size worth keeping; anything else reads as 0.
    if (r.ec == std::errc::result_out_of_range && r.ptr != b) {
      return (*b == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    return 0;
  }
  return v;
}

bool plain_decimal(std::string_view t, char decimal, double& out) {
  // Exact powers of ten: a mantissa below 2^53 divided by one of them is rounded once, so
  // the result equals the correctly rounded conversion of the text.
  static constexpr double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0, n = t.size();
  bool neg = false;
  if (i < n && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  uint64_t m = 0;
  // frac is -1 until the decimal sign is met and then counts the digits after it, so a second sign
  // is refused. "-12.345" ends with m = 12345 and frac = 3; 12345 / 1000 is then negated.
  int digits = 0, frac = -1;
  for (; i < n; ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      // Fifteen digits keep m below 10^15, hence below 2^53, where double(m) is exact. Leading
      // zeros count as digits too.
      if (++digits > 15) return false;
      m = m * 10 + uint64_t(c - '0');
      if (frac >= 0) ++frac;
    } else if (c == decimal && frac < 0) {
      frac = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  double v = double(m);
  if (frac > 0) v /= pow10[frac];
  out = neg ? -v : v;
  return true;
}

namespace {
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only `s` is raised, so the prefix must be given in capitals. The cast keeps bytes above 127
    // from reaching toupper as negative values.
    if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

size_t skip_spaces(std::string_view s, size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// A number in the line's own decimal sign; false when there is none.
bool scan_number(std::string_view s, size_t& i, char decimal, double& out) {
  char buf[CSV_FIELD_MAX + 1];
  size_t n = 0;
  while (i < s.size() && n < CSV_FIELD_MAX) {
    char c = s[i];
    bool part = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' ||
                c == decimal || c == '.';
    if (!part) break;
    buf[n++] = c == decimal ? '.' : c;
    ++i;
  }
  if (n == 0) return false;
  const char* b = buf;
  if (*b == '+') ++b;
  auto r = std::from_chars(b, buf + n, out);
  // The whole run must be one number: "1-2" is collected in full, but from_chars stops at the
  // minus, so it is refused.
  return r.ec == std::errc() && r.ptr == buf + n;
}
}  // namespace

std::string cut_name(std::string_view name) {
  if (name.size() <= size_t(CSV_NAME_MAX)) return std::string(name);
  size_t n = size_t(CSV_NAME_MAX);
  // Never half a character of a UTF-8 name: back to the start of the one cut.
  if (is_utf8(name)) {
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  return std::string(name.substr(0, n));
}

HeaderNames parse_header(std::string_view line, CsvSeparator& sep) {
  HeaderNames h;
  if (line.size() < 3) return h;
  // A local, so `sep` stays unchanged when the line proves to be no header.
  CsvSeparator s;
  if (!separator_from(line[2], s)) return h;
  size_t i = skip_spaces(line, 3);
  if (!starts_with_nocase(line.substr(i), "TIME")) return h;
  i += 4;
  if (i >= line.size() || line[i] != s.sep) return h;
  sep = s;
  h.is_header = true;
  // Each round starts on a separator, so an empty name keeps its column: "NO;TIME;U1;;I2" gives
  // "U1", "" and "I2".
  while (i < line.size() && line[i] == s.sep && int(h.names.size()) < CSV_NAMED_COLUMNS) {
    i = skip_spaces(line, i + 1);
    size_t from = i;
    while (i < line.size() && line[i] != s.sep) ++i;
    // A long name is cut; the names after it still belong to their columns.
    h.names.push_back(cut_name(line.substr(from, i - from)));
  }
  h.rest = line.substr(i);
  return h;
}

std::vector<AlarmEntry> parse_alarms(std::string_view line, CsvSeparator& sep) {
  std::vector<AlarmEntry> out;
  if (line.size() < 7) return out;
  CsvSeparator s;
  if (!separator_from(line[6], s)) return out;
  // Set before the entries are read, so the caller's separator changes even if none is valid.
  sep = s;
  size_t i = 6;
  // "Alarms;#3:1,5:20" gives channel 3 with low 1.5 and high 20; without ":20" has_high stays
  // false.
  while (i < line.size() && line[i] == s.sep) {
    i = skip_spaces(line, i + 1);
    if (i >= line.size() || line[i] != '#') break;
    size_t end = 0;
    long ch = leading_number(line.substr(i + 1), end);
    if (end == 0 || ch < 1 || ch > CSV_NAMED_COLUMNS) break;
    i += 1 + end;
    AlarmEntry e{int(ch), 0, 0, false};
    if (i >= line.size() || line[i] != ':') break;
    ++i;
    if (!scan_number(line, i, s.decimal, e.low)) break;
    if (i < line.size() && line[i] == ':') {
      ++i;
      if (!scan_number(line, i, s.decimal, e.high)) break;
      e.has_high = true;
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace qlx
