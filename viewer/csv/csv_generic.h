#pragma once
// Tables that are not the shell's: one header row of names, then rows whose first field is the
// time or label and whose other fields are numbers (a spreadsheet's CSV, qlx_conv export).
#include <string>
#include <string_view>
#include <vector>

#include "viewer/csv/csv_fields.h"

namespace qlx {

struct GenericHeader {
  CsvSeparator sep;
  std::vector<std::string> names;  // the value columns (the label column left out)
  bool has_event_column = false;   // a last column "event" holds texts, not values
};

// The first line of a file as such a header: not a comment, not the shell's "NO"/"Nr" line,
// not a number, and holding a separator ("," ";" or TAB, the most frequent).
bool generic_header(std::string_view line, GenericHeader& out);

// Whether the shell's own lines (its logger line or its "NO"/"Nr" header) stand among the
// first `max_lines` lines of `text`: then a first line that looks like a generic header is
// only a note above the shell's table.
bool shell_table_ahead(std::string_view text, int max_lines);

// The fields of a row; a field in double quotes may hold the separator and "" for a quote.
void split_fields(std::string_view line, char sep, std::vector<std::string>& out);

// A field that is a number as a whole (with `decimal` as its decimal sign).
bool generic_number(std::string_view text, char decimal, double& v);

}  // namespace qlx
