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

#include "viewer/csv/csv_fields.h"
#include "viewer/csv/work_file_writer.h"

namespace qlx {
namespace {

constexpr size_t CHUNK = 4 << 20;

bool starts_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(s[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

class Loader {
 public:
  Loader(const CsvConfig& config, CsvSink& sink) : config_(config), sink_(sink) {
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
  void add_series_up_to(int count);
  void message(CsvMessageKind kind, int level, int line, const char* fmt, ...)
      __attribute__((format(printf, 5, 6)));

  const CsvConfig& config_;
  CsvSink& sink_;
  CsvResult result_;
  WorkFileWriter work_;
  std::vector<ChannelStats> channels_;
  int series_count_ = 0;
  CsvSeparator sep_;
  int long_lines_ = 0;
  bool warned_too_many_ = false;
};

void Loader::message(CsvMessageKind kind, int level, int line, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  result_.messages.push_back({kind, level, line, buf});
}

void Loader::add_series_up_to(int count) {
  while (series_count_ < count) {
    ChannelStats& c = channels_[series_count_];
    c.present = true;
    c.visible = true;
    sink_.column_added(series_count_);
    ++series_count_;
  }
}

void Loader::logger_line(std::string_view l) {
  std::string hex(l.substr(10, 16));
  uint32_t serial = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
  if (result_.has_logger && serial != result_.serial) {
    message(CsvMessageKind::DifferentLoggers, 2, 0,
            "Files from different Loggers (#%06X and #%06X)", serial, result_.serial);
  }
  result_.has_logger = true;
  result_.serial = serial;
  auto quote = l.rfind('\'');
  if (quote != std::string_view::npos) {
    result_.title = std::string(l.substr(0, quote + 1));
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Logger: #%06X", serial);
    result_.title = buf;
  }
  work_.put(l);
  work_.put('\n');
  ++result_.event_lines;
}

void Loader::header_line(const HeaderNames& h) {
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

bool Loader::data_line(std::string_view l, long number, size_t i, long n) {
  add_series_up_to(result_.column_count);
  work_.put_long(number);
  const double x = double(n);
  const unsigned char sep = static_cast<unsigned char>(sep_.sep);
  const bool convert = sep_.decimal != '.';
  int field = 0;
  char buf[CSV_FIELD_MAX + 1];
  while (i < l.size() && static_cast<unsigned char>(l[i]) == sep) {
    ++i;
    while (i < l.size() && l[i] == ' ') ++i;
    const size_t from = i;
    const size_t limit = std::min(l.size(), from + size_t(CSV_FIELD_MAX));
    while (i < limit) {
      unsigned char c = static_cast<unsigned char>(l[i]);
      if (c == sep || c < 32 || c > 127) break;
      ++i;
    }
    std::string_view raw = l.substr(from, i - from);
    // The field with "." as its decimal sign, as the work file and the conversion see it.
    std::string_view text = raw;
    if (convert && raw.find(sep_.decimal) != std::string_view::npos) {
      for (size_t k = 0; k < raw.size(); ++k) buf[k] = raw[k] == sep_.decimal ? '.' : raw[k];
      text = std::string_view(buf, raw.size());
    }
    work_.put(WORK_SEPARATOR);
    work_.put(text);
    if (field == 0) {
      sink_.label(x, text);
      ++field;
      continue;
    }
    int col = field - 1;
    ++field;
    if (col >= result_.column_count) {
      if (!warned_too_many_) {
        warned_too_many_ = true;
        message(CsvMessageKind::TooManyDataFirst, 2, int(n), "Too many data in line %ld", n);
      }
      if (col >= CSV_VALUE_FIELDS_MAX) {
        message(CsvMessageKind::TooManyData, 3, int(n), "Too many data in line %ld", n);
        return false;
      }
      ChannelStats& c = channels_[size_t(col)];
      char name[16];
      std::snprintf(name, sizeof name, "??%d", col);
      c.name = name;
      c.visible = true;
      result_.column_count = col + 1;
      add_series_up_to(result_.column_count);
    }
    ChannelStats& c = channels_[size_t(col)];
    if (text.empty()) {
      sink_.value(col, x, std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    if (text.size() == 4 && text.substr(1) == "NAN") {
      sink_.value(col, x, 0.0);
      continue;
    }
    double v;
    if (!plain_decimal(text, '.', v)) {
      v = text_to_double(text);
      if (std::isnan(v)) v = 0;
    }
    v = std::clamp(v, -CSV_VALUE_LIMIT, CSV_VALUE_LIMIT);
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
  return true;
}

void Loader::event_line(std::string_view l, long n) {
  work_.put(l);
  work_.put('\n');
  ++result_.event_lines;
  sink_.event(double(n), event_kind(l));
}

bool Loader::line(std::string_view l, long n) {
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
  if (end != 0 && number != 0) return data_line(l, number, end, n);
  if (l.substr(0, 6) == "Alarms") {
    for (const AlarmEntry& e : parse_alarms(l, sep_)) {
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

CsvResult Loader::run(std::istream& in) {
  if (!work_.open(config_.work_path)) {
    message(CsvMessageKind::CantOpenWorkFile, 3, 0, "Can't open temporary Workfile");
    result_.code = CSV_WORK_FILE;
    return result_;
  }
  std::vector<char> buf(CHUNK + CSV_LINE_MAX + 2);
  size_t have = 0;        // bytes kept from the last chunk (a partial line)
  bool skipping = false;  // inside an over-long line, waiting for its end
  long n = 0;
  uint64_t done = 0;
  bool stop = false;
  auto too_long = [&](long number) {
    message(CsvMessageKind::LineTooLong, 3, int(number), "Line %ld too long (ignored)", number);
    work_.put('\n');  // keeps the list lines in step with the line numbers
    if (++long_lines_ > CSV_LONG_LINES_MAX) {
      result_.code = CSV_TOO_MANY_LONG_LINES;
      return false;
    }
    return true;
  };
  while (!stop) {
    in.read(buf.data() + have, std::streamsize(CHUNK));
    size_t got = size_t(in.gcount());
    bool eof = got == 0;
    size_t end = have + got;
    done += got;
    const char* p = buf.data();
    const char* limit = buf.data() + end;
    while (p < limit) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(limit - p)));
      if (!nl) {
        if (!eof) break;  // wait for the rest of the line
        nl = limit;
      }
      size_t len = size_t(nl - p);
      if (skipping) {
        skipping = false;
        p = nl < limit ? nl + 1 : limit;
        continue;
      }
      ++n;
      bool has_end = nl < limit;
      if (len > size_t(has_end ? CSV_LINE_MAX - 1 : CSV_LINE_MAX)) {
        if (!too_long(n)) {
          stop = true;
          break;
        }
        p = has_end ? nl + 1 : limit;
        continue;
      }
      std::string_view l(p, len);
      if (has_end && !l.empty() && l.back() == '\r') l.remove_suffix(1);
      if (!line(l, n)) {
        if (result_.code == CSV_OK) result_.code = CSV_CANT_OPEN;
        stop = true;
        break;
      }
      p = has_end ? nl + 1 : limit;
    }
    if (stop) break;
    size_t rest = size_t(limit - p);
    if (rest > size_t(CSV_LINE_MAX) && !skipping) {
      // A line longer than any that fits: report it once and drop it up to its end.
      ++n;
      if (!too_long(n)) break;
      skipping = true;
      rest = 0;
    } else if (skipping) {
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
