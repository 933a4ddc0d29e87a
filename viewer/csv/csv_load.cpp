/*
 * Reads a CSV stream in chunks, passes labels, values and events to the sink, and writes a
 * normalised copy of the lines to the work file. Loader::run cuts the chunks into lines and
 * one_line hands each to line(), which chooses the reader for its kind. Large chunks go through
 * parallel_lines instead: threads parse segments on their own, and take_segment merges them in
 * file order. The x of a point is its line number in the source, so n_ must advance once per line
 * on both paths.
 */
#include "viewer/csv/csv_load.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>

#include "viewer/csv/csv_fields.h"
#include "viewer/csv/csv_generic.h"
#include "viewer/csv/csv_segment.h"
#include "viewer/csv/work_file_writer.h"

namespace qlx {
namespace {

// 4 MB per read; progress is reported and cancelling is possible once per chunk.
constexpr size_t CHUNK = 4 << 20;
// Smaller reads are not worth the threads.
constexpr size_t PARALLEL_MIN = 1 << 20;
// Bytes per extra thread: 300 KB is split into at most 300 / 128 + 1 = 3 parts.
constexpr ptrdiff_t PARALLEL_PART_MIN = 128 << 10;
// Bytes read line by line before a chunk is split among threads.
constexpr ptrdiff_t PARALLEL_LEAD = 64 << 10;
// How far down the shell's own lines may stand below notes a user put on top.
constexpr int SHELL_LINES_AHEAD = 32;

// The state of one load. run() moves channels_ into the result at its end, so an object serves for
// a single run. The configuration and the sink are held by reference and must outlive it.
class Loader {
 public:
  Loader(const CsvConfig& config, CsvSink& sink) : config_(config), sink_(sink) {
    // Full size from the start, so a column can be indexed before it is announced; run() cuts the
    // vector to column_count at the end.
    channels_.resize(CSV_VALUE_FIELDS_MAX);
  }

  CsvResult run(std::istream& in);

 private:
  // False ends the load (result_.code says why).
  bool line(std::string_view l, long n);
  void logger_line(std::string_view l);
  bool data_line(std::string_view l, long number, size_t after_number, long n);
  void header_line(const HeaderNames& h);
  void event_line(std::string_view l, long n);
  void generic_start(const GenericHeader& h);
  void generic_row(std::string_view l, long n);
  void add_series_up_to(int count);
  // One line from p: 0 done (p moved on), 1 the line is not complete yet, -1 stop.
  int one_line(const char*& p, const char* limit, bool eof);
  // All lines of [p, end), which ends after a line end, read in parallel where it is safe.
  bool parallel_lines(const char* p, const char* end);
  void take_segment(CsvSegment& seg);
  bool too_long(long number);
  int threads() const;
  void message(CsvMessageKind kind, int level, int line, const char* fmt, ...)
      __attribute__((format(printf, 5, 6)));

  const CsvConfig& config_;
  CsvSink& sink_;
  CsvResult result_;
  WorkFileWriter work_;
  std::vector<ChannelStats> channels_;
  // Columns already announced to the sink. It lags behind column_count after a header, since
  // columns are announced only when a data row arrives.
  int series_count_ = 0;
  // The separator in force. Header and alarm lines can change it in the middle of a file.
  CsvSeparator sep_;
  int long_lines_ = 0;
  bool warned_too_many_ = false;
  long n_ = 0;             // lines read so far
  bool skipping_ = false;  // inside an over-long line, waiting for its end
  // A table that is not the shell's (header row, label and numbers): read row by row.
  bool generic_ = false;
  bool event_column_ = false;
  // The shell's table starts within the first lines: no generic reading then.
  bool shell_table_ = false;
  // Kept between rows so that its storage is reused.
  std::vector<std::string> fields_;
};

void Loader::message(CsvMessageKind kind, int level, int line, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  result_.messages.push_back({kind, level, line, buf});
}

// Announces each column once and in ascending order, however often it is called. It has to run
// before values of those columns are sent.
void Loader::add_series_up_to(int count) {
  while (series_count_ < count) {
    ChannelStats& c = channels_[series_count_];
    c.present = true;
    c.visible = true;
    sink_.column_added(series_count_);
    ++series_count_;
  }
}

// The prefix tested in line() is 10 characters long, so the serial starts at index 10. strtoul
// stops at the first character that is no hex digit: "<LOGGER: $1A2B 'Lab'" gives the title
// "Logger: #001A2B 'Lab'".
void Loader::logger_line(std::string_view l) {
  std::string hex(l.substr(10, 16));
  uint32_t serial = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
  // A later logger line with another serial only raises a message; its serial and title then
  // replace the earlier ones.
  if (result_.has_logger && serial != result_.serial) {
    message(CsvMessageKind::DifferentLoggers, 2, 0,
            "Files from different Loggers (#%06X and #%06X)", serial, result_.serial);
  }
  result_.has_logger = true;
  result_.serial = serial;
  // The title names the logger as the caption does, with the quoted name where the line
  // has one, not the line's raw "<LOGGER: $" prefix.
  char buf[32];
  std::snprintf(buf, sizeof buf, "Logger: #%06X", serial);
  result_.title = buf;
  auto first = l.find('\''), last = l.rfind('\'');
  if (first != std::string_view::npos) {
    result_.title += ' ';
    result_.title.append(l.substr(first, last + 1 - first));
  }
  work_.put(l);
  work_.put('\n');
  ++result_.event_lines;
}

// Also used for generic tables, with an empty `rest`. The names overwrite those of an earlier
// header, while column_count only grows, so a shorter second header drops no column.
void Loader::header_line(const HeaderNames& h) {
  ++result_.other_lines;
  work_.put("No");
  work_.put(WORK_SEPARATOR);
  work_.put("Time");
  for (size_t i = 0; i < h.names.size(); ++i) {
    ChannelStats& c = channels_[i];
    c.name = h.names[i];
    c.visible = true;
    result_.column_count = std::max(result_.column_count, int(i) + 1);
    work_.put(WORK_SEPARATOR);
    work_.put(h.names[i]);
  }
  work_.put(h.rest);
  work_.put('\n');
}

// `number` is the record number printed in the line and goes only to the work file; the x position
// is the line number n. `i` is the index just after the record number.
bool Loader::data_line(std::string_view l, long number, size_t i, long n) {
  add_series_up_to(result_.column_count);
  work_.put_long(number);
  const double x = double(n);
  // Two more than the value columns: one for the label in field 0, and one so that a surplus field
  // is still seen. That field has f = CSV_VALUE_FIELDS_MAX + 1, hence col = CSV_VALUE_FIELDS_MAX,
  // which ends the load below.
  CsvField fields[CSV_VALUE_FIELDS_MAX + 2];
  const int count = scan_fields(l, i, sep_.sep, fields, CSV_VALUE_FIELDS_MAX + 2);
  char buf[CSV_FIELD_MAX + 1];
  for (int f = 0; f < count; ++f) {
    std::string_view text =
        normalised_field(l.substr(fields[f].from, fields[f].len), sep_.decimal, buf);
    work_.put(WORK_SEPARATOR);
    work_.put(text);
    if (f == 0) {
      sink_.label(x, text);
      continue;
    }
    const int col = f - 1;
    if (col >= result_.column_count) {
      if (!warned_too_many_) {
        warned_too_many_ = true;
        message(CsvMessageKind::TooManyDataFirst, 2, int(n), "Too many data in line %ld", n);
      }
      if (col >= CSV_VALUE_FIELDS_MAX) {
        message(CsvMessageKind::TooManyData, 3, int(n), "Too many data in line %ld", n);
        // No code is set here; one_line turns the false into CSV_CANT_OPEN.
        return false;
      }
      ChannelStats& c = channels_[size_t(col)];
      char name[16];
      std::snprintf(name, sizeof name, "??%d", col);
      c.name = name;
      c.visible = true;
      result_.column_count = col + 1;
      // After the name and column_count are set, so the sink is told of a column that is already
      // filled in.
      add_series_up_to(result_.column_count);
    }
    ChannelStats& c = channels_[size_t(col)];
    double v;
    bool counts = false;
    if (!field_value(text, v, counts)) {
      // A field without a value still sends a point, a NaN at its x.
      sink_.value(col, x, std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    // Values that do not count are sent to the sink all the same but stay out of min, max and
    // count.
    if (counts) {
      if (c.count == 0) {
        c.min = c.max = v;
      } else {
        c.min = std::min(c.min, v);
        c.max = std::max(c.max, v);
      }
      ++c.count;
    }
    sink_.value(col, x, v);
  }
  work_.put('\n');
  return true;
}

void Loader::event_line(std::string_view l, long n) {
  work_.put(l);
  work_.put('\n');
  ++result_.event_lines;
  sink_.event(double(n), event_kind(l));
}

void Loader::generic_start(const GenericHeader& h) {
  generic_ = true;
  event_column_ = h.has_event_column;
  sep_ = h.sep;
  HeaderNames names;
  names.names = h.names;
  header_line(names);
}

// The label is field 0 and column c is field c + 1. Fields that are no number, or lie beyond the
// known columns, add no column; the first non-empty one becomes the text of the row. With two
// columns, "12:00;;;start" sends two NaN values and then an event for "start".
void Loader::generic_row(std::string_view l, long n) {
  split_fields(l, sep_.sep, fields_);
  const double x = double(n);
  const int columns = result_.column_count;
  bool any_value = false;
  std::string_view text;  // what the row says instead of values
  add_series_up_to(columns);
  work_.put_long(n);
  for (size_t f = 0; f < fields_.size(); ++f) {
    const std::string& field = fields_[f];
    work_.put(WORK_SEPARATOR);
    work_.put(field);
    if (f == 0) {
      if (!field.empty()) sink_.label(x, field);
      continue;
    }
    const int col = int(f) - 1;
    double v;
    if (col >= columns || !generic_number(field, sep_.decimal, v)) {
      // Points into fields_, so it is valid only until the next row is split.
      if (!field.empty() && text.empty()) text = field;
      if (col < columns) sink_.value(col, x, std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    any_value = true;
    // Clamped before the statistics, so min and max stay within the limit as well.
    v = std::clamp(v, -CSV_VALUE_LIMIT, CSV_VALUE_LIMIT);
    ChannelStats& c = channels_[size_t(col)];
    if (c.count == 0) {
      c.min = c.max = v;
    } else {
      c.min = std::min(c.min, v);
      c.max = std::max(c.max, v);
    }
    ++c.count;
    sink_.value(col, x, v);
  }
  work_.put('\n');
  // A row of text only (the export's event rows) is an event mark.
  if (!any_value && (!text.empty() || l.empty())) {
    ++result_.event_lines;
    sink_.event(x, event_kind(text));
  }
}

bool Loader::line(std::string_view l, long n) {
  if (generic_) {
    generic_row(l, n);
    return true;
  }
  if (n == 1 && !shell_table_) {
    GenericHeader h;
    if (generic_header(l, h)) {
      generic_start(h);
      return true;
    }
  }
  if (starts_nocase(l, "<LOGGER: $")) {
    logger_line(l);
    return true;
  }
  if (l.substr(0, 2) == "NO" || l.substr(0, 2) == "Nr") {
    HeaderNames h = parse_header(l, sep_);
    if (h.is_header) {
      header_line(h);
      return true;
    }
    event_line(l, n);
    return true;
  }
  size_t end = 0;
  long number = leading_number(l, end);
  // A record number of 0 does not make a data line; such a line falls through to the events.
  if (end != 0 && number != 0) return data_line(l, number, end, n);
  if (l.substr(0, 6) == "Alarms") {
    for (const AlarmEntry& e : parse_alarms(l, sep_)) {
      // Channels count from 1; parse_alarms has already refused numbers outside 1 to
      // CSV_NAMED_COLUMNS. There is no return after the loop, so an alarm line is also listed and
      // marked as an event.
      ChannelStats& c = channels_[e.channel - 1];
      c.alarm_low = e.low;
      if (e.has_high) {
        c.alarm_high = e.high;
        c.alarm_defined = true;
      }
    }
  }
  event_line(l, n);
  return true;
}

// The load survives CSV_LONG_LINES_MAX such lines; the next one ends it.
bool Loader::too_long(long number) {
  message(CsvMessageKind::LineTooLong, 3, int(number), "Line %ld too long (ignored)", number);
  ++result_.other_lines;
  work_.put('\n');  // keeps the list lines in step with the line numbers
  if (++long_lines_ > CSV_LONG_LINES_MAX) {
    result_.code = CSV_TOO_MANY_LONG_LINES;
    return false;
  }
  return true;
}

int Loader::one_line(const char*& p, const char* limit, bool eof) {
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(limit - p)));
  if (!nl) {
    if (!eof) return 1;
    // At the end of the input the unterminated remainder is a line too.
    nl = limit;
  }
  const bool has_end = nl < limit;
  const char* next = has_end ? nl + 1 : limit;
  const size_t len = size_t(nl - p);
  // This is the tail of a line that run() has already counted and reported, so n_ must not move.
  if (skipping_) {
    skipping_ = false;
    p = next;
    return 0;
  }
  ++n_;
  // The line end counts towards the limit: with a '\n' the text may have CSV_LINE_MAX - 1 bytes,
  // without one CSV_LINE_MAX.
  if (len > size_t(has_end ? CSV_LINE_MAX - 1 : CSV_LINE_MAX)) {
    if (!too_long(n_)) return -1;
    p = next;
    return 0;
  }
  std::string_view l(p, len);
  if (has_end && !l.empty() && l.back() == '\r') l.remove_suffix(1);
  if (!line(l, n_)) {
    if (result_.code == CSV_OK) result_.code = CSV_CANT_OPEN;
    return -1;
  }
  p = next;
  return 0;
}

int Loader::threads() const {
  if (config_.threads > 0) return config_.threads;
  // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1. A
  // configured number is used without an upper bound.
  return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void Loader::take_segment(CsvSegment& seg) {
  // Positions in a segment count from its own start; adding the lines read before it gives file
  // positions. With n_ = 500, position 3 becomes 503.
  const double base = double(n_);
  if (seg.has_data) add_series_up_to(result_.column_count);
  for (size_t i = 0; i < seg.label_x.size(); ++i) {
    // label_end holds running ends within one pooled string: ends 5 and 8 make the second label
    // bytes 5 to 7.
    uint32_t from = i == 0 ? 0 : seg.label_end[i - 1];
    sink_.label(base + seg.label_x[i],
                std::string_view(seg.label_pool).substr(from, seg.label_end[i] - from));
  }
  for (size_t col = 0; col < seg.columns.size(); ++col) {
    CsvSegment::Column& sc = seg.columns[col];
    if (!sc.xs.empty()) sink_.values(int(col), sc.xs.data(), sc.ys.data(), sc.xs.size(), base);
    // Without counted values the segment's min and max mean nothing and must not be merged.
    if (sc.count == 0) continue;
    ChannelStats& c = channels_[col];
    if (c.count == 0) {
      c.min = sc.min;
      c.max = sc.max;
    } else {
      c.min = std::min(c.min, sc.min);
      c.max = std::max(c.max, sc.max);
    }
    c.count += sc.count;
  }
  for (const auto& [x, kind] : seg.events) sink_.event(base + x, kind);
  work_.put(seg.work);
  result_.event_lines += seg.event_lines;
  n_ += seg.lines;
}

bool Loader::parallel_lines(const char* p, const char* end) {
  const int parts = std::min<int>(threads(), int((end - p) / PARALLEL_PART_MIN) + 1);
  std::vector<const char*> cuts{p};
  for (int k = 1; k < parts; ++k) {
    const char* at = p + (end - p) * k / parts;
    // A long line can push the previous cut past this target. Never going back keeps the cuts in
    // order; the part between two equal cuts is empty.
    at = std::max(at, cuts.back());
    const char* nl = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
    cuts.push_back(nl ? nl + 1 : end);
  }
  cuts.push_back(end);
  // Copies of what the workers are started with: sep_ can change while the segments are taken, and
  // the comparison below needs the old value.
  const CsvSeparator sep = sep_;
  const int columns = result_.column_count;
  const bool with_work = !config_.work_path.empty();
  // Sized before the threads start, because they hold references to its elements.
  std::vector<CsvSegment> segs(cuts.size() - 1);
  std::vector<std::thread> workers;
  for (size_t k = 1; k < segs.size(); ++k)
    workers.emplace_back(parse_segment, cuts[k], cuts[k + 1], sep, columns, with_work,
                         std::ref(segs[k]));
  parse_segment(cuts[0], cuts[1], sep, columns, with_work, segs[0]);
  // All workers must be done before sep_, the sink or the work file is touched again.
  for (std::thread& t : workers) t.join();

  for (size_t k = 0; k < segs.size(); ++k) {
    const char* q = cuts[k];
    // A segment read with the separator still in force is taken whole up to where it
    // stopped; the rest, and any segment after a change of separator, is read line by line.
    if (sep_.sep == sep.sep && sep_.decimal == sep.decimal) {
      take_segment(segs[k]);
      q = segs[k].stop;
    }
    // Frees the segment's memory as soon as it is merged.
    segs[k] = CsvSegment();
    while (q < cuts[k + 1]) {
      // May change sep_, which makes the segments after this one be read again line by line.
      if (one_line(q, cuts[k + 1], false) < 0) return false;
    }
  }
  return true;
}

CsvResult Loader::run(std::istream& in) {
  if (!work_.open(config_.work_path)) {
    message(CsvMessageKind::CantOpenWorkFile, 3, 0, "Can't open temporary Workfile");
    result_.code = CSV_WORK_FILE;
    return result_;
  }
  // Room for a full chunk behind a kept partial line of up to CSV_LINE_MAX bytes.
  std::vector<char> buf(CHUNK + CSV_LINE_MAX + 2);
  size_t have = 0;  // bytes kept from the last chunk (a partial line)
  uint64_t done = 0;
  bool stop = false;
  while (!stop) {
    in.read(buf.data() + have, std::streamsize(CHUNK));
    size_t got = size_t(in.gcount());
    // Only an empty read counts as the end, so an unterminated last line is kept once more and
    // handled in the following round.
    bool eof = got == 0;
    size_t end = have + got;
    done += got;
    const char* p = buf.data();
    const char* limit = buf.data() + end;
    if (n_ == 0 && done == got)
      shell_table_ = shell_table_ahead(std::string_view(p, size_t(limit - p)), SHELL_LINES_AHEAD);
    if (!skipping_ && threads() > 1 && size_t(limit - p) >= PARALLEL_MIN) {
      // The first lines on this thread, so the header is read before the workers start.
      const char* lead = p + PARALLEL_LEAD;
      int r = 0;
      while (p < lead && (r = one_line(p, limit, eof)) == 0) {
      }
      // one_line has set the result code by now, so leaving the loop is enough.
      if (r < 0) break;
      // The parallel readers know only the shell's lines.
      const char* last =
          generic_ ? nullptr : static_cast<const char*>(memrchr(p, '\n', size_t(limit - p)));
      if (last && last >= p && !parallel_lines(p, last + 1)) break;
      if (last && last >= p) p = last + 1;
    }
    while (p < limit) {
      int r = one_line(p, limit, eof);
      if (r == 1) break;
      if (r < 0) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    size_t rest = size_t(limit - p);
    // What is left holds no line end, so the line is already too long for the buffer's reserve. It
    // is counted here, and one_line later drops its tail without counting it again.
    if (rest > size_t(CSV_LINE_MAX) && !skipping_) {
      // A line longer than any that fits: report it once and drop it up to its end.
      ++n_;
      if (!too_long(n_)) break;
      skipping_ = true;
      rest = 0;
    } else if (skipping_) {
      // Still inside the over-long line: nothing of it is kept.
      rest = 0;
    }
    std::memmove(buf.data(), p, rest);
    have = rest;
    if (eof) break;
    if (config_.progress && !config_.progress(done, config_.total_bytes)) {
      result_.code = CSV_CANCELLED;
      break;
    }
  }
  const long n = n_;
  // A failed or cancelled load still returns the columns and line count reached so far.
  if (result_.code != CSV_OK) {
    work_.close();
    channels_.resize(size_t(result_.column_count));
    result_.channels = std::move(channels_);
    result_.lines = n;
    return result_;
  }
  result_.lines = n;
  work_.put('\n');
  if (!work_.close()) {
    // Only a message: the data has reached the sink, so the result code stays as it is.
    message(CsvMessageKind::WorkFileWrite, 3, 0, "Write Error on temporary Workfile");
  }
  channels_.resize(size_t(result_.column_count));
  result_.channels = std::move(channels_);
  if (n == 0) {
    message(CsvMessageKind::Empty, 3, 0, "Sourcefile is empty");
    result_.code = CSV_EMPTY;
    return result_;
  }
  for (const ChannelStats& c : result_.channels) result_.channels_in_alarm += c.in_alarm();
  return result_;
}

}  // namespace

CsvResult csv_load(std::istream& in, const CsvConfig& config, CsvSink& sink) {
  Loader loader(config, sink);
  return loader.run(in);
}

CsvResult csv_load_file(const std::string& path, const CsvConfig& config, CsvSink& sink) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    CsvResult r;
    char buf[600];
    std::snprintf(buf, sizeof buf, "Can't open File '%s'", path.c_str());
    r.messages.push_back({CsvMessageKind::CantOpen, 3, 0, buf});
    r.code = CSV_CANT_OPEN;
    return r;
  }
  // A copy, as the file size is filled in for the progress call when the caller gave none.
  CsvConfig c = config;
  if (c.total_bytes == 0) {
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) c.total_bytes = uint64_t(size);
  }
  return csv_load(in, c, sink);
}

}  // namespace qlx
