#pragma once
// Reading a stretch of plain lines (data lines within the known columns, comment lines) on a
// worker thread. It stops at the first line that changes how later lines are read (a header,
// an "Alarms" line, a logger line, a data line with a new column, an over-long line); the
// loader goes on from there on its own thread.
#include <string>
#include <string_view>
#include <vector>

#include "viewer/csv/csv_fields.h"
#include "viewer/csv/csv_types.h"

namespace qlx {

struct CsvField {
  uint32_t from, len;
};
// The fields of a data line after its number, each after the separator and spaces; at most
// `max`, so a count of `max` may mean more.
int scan_fields(std::string_view line, size_t after_number, char sep, CsvField* out, int max);
// The field with "." as its decimal sign (in `buf` when it had to change).
std::string_view normalised_field(std::string_view raw, char decimal, char* buf);
// A value field: false for an empty field (a gap); `counts` is false for "+NAN" and "-NAN".
bool field_value(std::string_view text, double& v, bool& counts);
bool starts_nocase(std::string_view s, std::string_view prefix);

struct CsvSegment {
  struct Column {
    std::vector<uint32_t> xs;  // the line's index within the segment, from 1
    std::vector<double> ys;
    long count = 0;
    double min = 0, max = 0;
  };
  std::vector<Column> columns;
  std::vector<uint32_t> label_x;
  std::vector<uint32_t> label_end;
  std::string label_pool;
  std::vector<std::pair<uint32_t, EventKind>> events;
  std::string work;
  long lines = 0, event_lines = 0;
  bool has_data = false;
  const char* stop = nullptr;  // the first line left to the loader; the end when none
};

void parse_segment(const char* begin, const char* end, CsvSeparator sep, int column_count,
                   bool with_work, CsvSegment& out);

}  // namespace qlx
