#pragma once
// The small scanners of a CSV line: separators, leading numbers, fields, header names and
// alarm entries.
#include <string>
#include <string_view>
#include <vector>

namespace qlx {

struct CsvSeparator {
  char sep = ',';
  char decimal = '.';
};
// "," with ".", ";" with ",", TAB with ","; false for any other character.
bool separator_from(char c, CsvSeparator& out);

// The leading decimal number of a line the way atoi reads it (spaces, sign, digits).
long leading_number(std::string_view line, size_t& end);
// A floating-point text the way atof reads it: the longest valid prefix, else 0.
double text_to_double(std::string_view text);
// The common case of a whole field that is a plain decimal number ("-12.345") written with
// `decimal` as its decimal sign, converted exactly as text_to_double would; false for any
// other text, which then needs text_to_double.
bool plain_decimal(std::string_view text, char decimal, double& out);

// A column name cut to CSV_NAME_MAX characters (bytes; a UTF-8 name at a character's start).
std::string cut_name(std::string_view name);

struct HeaderNames {
  bool is_header = false;
  std::vector<std::string> names;
  std::string_view rest;  // what follows the last name
};
// A line beginning "NO" or "Nr": its separator (third character) and column names.
HeaderNames parse_header(std::string_view line, CsvSeparator& sep);

struct AlarmEntry {
  int channel;  // 1-based
  double low, high;
  bool has_high;
};
// The entries of an "Alarms" line, up to the first malformed one.
std::vector<AlarmEntry> parse_alarms(std::string_view line, CsvSeparator& sep);

}  // namespace qlx
