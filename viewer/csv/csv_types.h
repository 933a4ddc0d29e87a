#pragma once
// What loading a CSV file of the shell produces: per-column statistics and alarm limits, the
// messages with their line numbers, and the counters. The points themselves go to a sink, so
// the chart can hold them in its own containers without a second copy.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qlx {

constexpr int CSV_LINE_MAX = 1023;         // longer lines are reported and skipped
constexpr int CSV_LONG_LINES_MAX = 20;     // more than this many long lines end the load
constexpr int CSV_NAMED_COLUMNS = 52;      // columns a header may name
constexpr int CSV_VALUE_FIELDS_MAX = 128;  // value fields a data line may hold
constexpr int CSV_FIELD_MAX = 64;          // characters of one field
constexpr int CSV_NAME_MAX = 19;           // characters of a column name
constexpr double CSV_VALUE_LIMIT = 20000000.0;

enum CsvResultCode {
  CSV_OK = 0,
  CSV_CANT_OPEN = -1,  // also: too many fields in a line
  CSV_WORK_FILE = -2,
  CSV_TOO_MANY_LONG_LINES = -3,
  CSV_CANCELLED = -4,
  CSV_EMPTY = -5,
};

struct ChannelStats {
  std::string name;
  bool present = false;  // has a series and a check-list item
  bool visible = false;
  bool alarm_defined = false;
  double alarm_low = 0, alarm_high = 0;
  long count = 0;
  double min = 0, max = 0;

  // The unit shown after a value: what the shell writes in parentheses after the name
  // ("T1(degC)"), else the name after its first ":", else the whole name.
  std::string unit() const;
  // The unit the name states (in parentheses or after a ":"); empty when it states none.
  std::string stated_unit() const;
  bool in_alarm() const;
};

// The colour of an event mark, by the kind of comment line.
enum class EventKind { Time, Fault, NewPar, Readout, Other };
EventKind event_kind(std::string_view line);

enum class CsvMessageKind {
  CantOpen,          // Error "Can't open File '%s'"
  CantOpenWorkFile,  // Error "Can't open temporary Workfile"
  LineTooLong,       // Error "Line %d too long (ignored)"
  DifferentLoggers,  // Warning "Files from different Loggers (#%06X and #%06X)"
  TooManyDataFirst,  // Warning "Too many data in line %d"
  TooManyData,       // Error "Too many data in line %d"
  WorkFileWrite,     // Error "Write Error on temporary Workfile"
  Empty,             // Error "Sourcefile is empty"
};

struct CsvMessage {
  CsvMessageKind kind;
  int level;  // message_box level: 2 Warning, 3 Error
  int line;   // 0 when not about a line
  std::string text;
};

// Receives everything the chart draws, in file order.
class CsvSink {
 public:
  virtual ~CsvSink() = default;
  // A column got its series (called once per column, in increasing order).
  virtual void column_added(int column) = 0;
  // A point of a column's line; a NaN value is a gap.
  virtual void value(int column, double x, double y) = 0;
  // Many points of one column at once, each at line xs[i] + x_offset.
  virtual void values(int column, const uint32_t* xs, const double* ys, size_t n, double x_offset) {
    for (size_t i = 0; i < n; ++i) value(column, double(xs[i]) + x_offset, ys[i]);
  }
  // The time text of a data line, the label of its points.
  virtual void label(double x, std::string_view text) = 0;
  virtual void event(double x, EventKind kind) = 0;
};

struct CsvConfig {
  // The normalised copy for the list under the chart; empty writes none.
  std::string work_path;
  // Called now and then with the bytes read so far and the total (0 when unknown); returning
  // false cancels the load.
  std::function<bool(uint64_t done, uint64_t total)> progress;
  uint64_t total_bytes = 0;
  // Threads that read the data lines of a large file; 0 picks them by the machine, 1 reads
  // everything on the calling thread. The result is the same.
  int threads = 0;
};

struct CsvResult {
  int code = CSV_OK;
  std::vector<CsvMessage> messages;
  std::vector<ChannelStats> channels;  // column_count entries
  int column_count = 0;
  long lines = 0;
  long event_lines = 0;
  long other_lines = 0;  // header lines and over-long lines: neither data nor events
  int channels_in_alarm = 0;
  bool has_logger = false;
  uint32_t serial = 0;
  std::string title;  // chart title, empty without a logger line

  long data_lines() const { return lines - event_lines - other_lines; }
  // The messages as the user sees them: over-long lines in one message that says how many,
  // so a file full of them asks for one click, not one per line.
  std::vector<CsvMessage> shown_messages() const;
  // "%d Lines, %d Channels, %d Data, %d Events"
  std::string summary() const;
};

}  // namespace qlx
