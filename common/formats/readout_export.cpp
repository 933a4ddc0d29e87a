#include "common/formats/readout_export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/code_page.h"
#include "common/core/time98.h"
#include "common/formats/out_file.h"
#include "common/formats/reading_columns.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/table_text.h"
#include "common/formats/value_format.h"
#include "common/formats/vp_help.h"

namespace qlx {

namespace {

// The characters a formatted number may hold after its first digit.
constexpr auto kNumberChar = [] {
  std::array<bool, 256> t{};
  for (char c : std::string_view("0123456789.eE+-")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

// A formatted value that JSON can take as a number as it is.
bool json_number(const char* p, size_t n) {
  if (n == 0) return false;
  size_t i = p[0] == '-' ? 1 : 0;
  if (i >= n || p[i] < '0' || p[i] > '9') return false;
  bool ok = true;
  // Without an early exit: the texts are short and nearly always numbers.
  for (++i; i < n; ++i) ok &= kNumberChar[static_cast<unsigned char>(p[i])];
  return ok;
}

// json_number for a text with at least 9 bytes of room at p: the usual digits with a point,
// at most 8 after a sign, are told apart with a few word operations.
bool json_number_in_room(const char* p, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    size_t i = n && p[0] == '-' ? 1 : 0;
    size_t m = n - i;
    if (m >= 1 && m <= 8) {
      constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x80 * kOnes;
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      // The bytes past the text count as digits.
      uint64_t text = m == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * m)) - 1;
      w = (w & text) | ('0' * kOnes & ~text);
      // A byte of y below 10 is a digit; no byte of y + 0x76 carries while all are below 0x80.
      uint64_t y = w ^ ('0' * kOnes);
      uint64_t not_digit = (y | (y + 0x76 * kOnes)) & kHigh;
      uint64_t z = w ^ ('.' * kOnes);
      uint64_t dot = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
      if ((not_digit & ~dot) == 0 && (y & 0xFF) < 10) return true;
    }
  }
  return json_number(p, n);
}

bool is_date(const ValueSlot& v) {
  uint32_t special = v.flags >> 16;
  return special == FMT_DATE_2SEC || special == FMT_DATE_SEC;
}

// The column name of a slot: the channel's type and the unit as the user wrote them in the
// parameter set, else the decoder's name ("#1") and unit.
std::string column_label(const Decoder& dec, int s) {
  const ValueSlot& v = dec.slot[s];
  std::string_view unit = v.unit;
  // "(unk.)": no parameter set told the unit (and the type).
  bool from_set = !(unit.size() >= 2 && unit.front() == '(' && unit.back() == ')');
  const DNode& d = dec.ps.d_node;
  if (from_set && s < readout::CHANNEL_SLOTS && uint32_t(s) < d.os.anz_lkan && s < PAR_CHANNELS) {
    const DNodeChannel& c = d.channel[s];
    std::string l = device_to_utf8(type_name(c.physkan));
    // The sensor address the CSV appends to the unit ("°C@100") is no part of it.
    size_t n = ::strnlen(c.einheit, sizeof c.einheit);
    if (n) l += " (" + unit_to_utf8(std::string_view(c.einheit, n)) + ")";
    return l;
  }
  std::string l = device_to_utf8(v.name);
  if (!from_set) unit = unit.substr(1, unit.size() - 2);
  if (!unit.empty()) l += " (" + unit_to_utf8(unit) + ")";
  return l;
}

// Column names of housekeeping values that the CSV shows in event lines.
constexpr const char* kHkLabels[Decoder::HK_COL_COUNT] = {"HK-BATUSED (%)", "HK-BATUSED MEAS (%)",
                                                          "HK-INFO"};

void join_text(std::string& to, std::string_view more) {
  if (more.empty()) return;
  if (!to.empty()) to += "; ";
  to.append(more);
}

class TidyExport final : public ReadingSink {
 public:
  TidyExport(const ExportOptions& o, FILE* out)
      : json_(o.format == ExportFormat::JsonLines),
        spreadsheet_(o.time_format == TimeFormat::Spreadsheet),
        zone_(o.zone) {
    out_.attach(out);
  }

  void columns(const Decoder& dec, const uint8_t* cols, int n) override {
    std::vector<std::string> labels;
    for (int c = 0; c < n; ++c) labels.push_back(column_label(dec, cols[c]));
    // Two channels of one type and unit keep their numbers, so that no two columns share a
    // name.
    std::vector<std::string> unique = labels;
    for (size_t i = 0; i < unique.size(); ++i)
      for (size_t j = 0; j < unique.size(); ++j)
        if (i != j && labels[i] == labels[j]) {
          unique[i] = device_to_utf8(dec.slot[cols[i]].name) + " " + labels[i];
          break;
        }
    labels = std::move(unique);
    if (!have_columns_) {
      have_columns_ = true;
      labels_ = labels;
      channels_ = labels_.size();
      for (int h = 0; h < Decoder::HK_COL_COUNT; ++h)
        if (dec.hk_columns & (1u << h)) {
          hk_.push_back(h);
          labels_.push_back(kHkLabels[h]);
        }
      keys_.clear();
      key_blocks_.clear();
      keys_size_ = 0;
      std::string h = spreadsheet_ ? "time (UTC)" : "time";
      for (const std::string& l : labels_) {
        h.push_back(',');
        csv_cell(l, h);
        std::string k = ",";
        json_string(l, k);
        k.push_back(':');
        keys_size_ += k.size();
        KeyBlock b{};
        if (k.size() <= sizeof b.text) {
          std::memcpy(b.text, k.data(), k.size());
          b.len = k.size();
        }
        key_blocks_.push_back(b);
        keys_.push_back(std::move(k));
      }
      h += ",event\n";
      if (!json_) out_.write(h);
    } else if (labels.size() != channels_ ||
               !std::equal(labels.begin(), labels.end(), labels_.begin())) {
      // The table keeps its first header; a later parameter set that renames or re-units a
      // column says so in the event of the next reading instead.
      std::string t = "<COLUMNS:";
      for (size_t i = 0; i < labels.size(); ++i) t += (i ? ", " : " ") + labels[i];
      t += ">";
      pending_.push_back({std::move(t), 0});
      for (size_t i = 0; i < labels.size() && i < channels_; ++i) labels_[i] = labels[i];
    }
  }

  void reading(const Decoder& dec, uint32_t time, const uint8_t* cols, int n) override {
    if (n > int(channels_)) n = int(channels_);
    std::string events;
    if (!pending_.empty()) take_events(time, events);
    json_ ? json_reading(dec, time, cols, n, events) : csv_reading(dec, time, cols, n, events);
  }

  void event(const char* text, size_t len, uint32_t time) override {
    pending_.push_back({text_to_utf8(std::string_view(text, len)), time});
  }

  // Writes what is left (events after the last reading, a file without readings) and
  // flushes.
  bool finish() {
    if (!have_columns_) {
      have_columns_ = true;
      if (!json_) out_.write(spreadsheet_ ? "time (UTC),event\n" : "time,event\n");
    }
    for (const Pending& p : pending_) write_event(p.text, p.time);
    pending_.clear();
    out_.flush();
    return !out_.failed();
  }
  int error() const { return out_.error(); }

 private:
  struct Pending {
    std::string text;
    uint32_t time;
  };

  // The events waiting for the reading at `time` go into its event text: those of its time
  // and those whose time was not known yet. The others have no reading of their time: a row
  // of their own each, in their order.
  void take_events(uint32_t time, std::string& events) {
    for (const Pending& p : pending_) {
      if (p.time == time || p.time == 0)
        join_text(events, p.text);
      else
        write_event(p.text, p.time);
    }
    pending_.clear();
  }

  // "YYYY-MM-DDThh:mm:ssZ" (20 characters; 19 without the T and Z for spreadsheets) of a
  // logger time in UTC; the date part is kept per day.
  size_t iso_time(uint32_t logger_t, char* buf) {
    // In 1998 terms, as time98_format counts; a logger time never lies before 1998 in UTC.
    int64_t utc98 = logger_time_utc(logger_t, zone_) - TIME98_OFFSET;
    uint32_t t = utc98 < 0 ? 0 : uint32_t(utc98);
    uint32_t day = t / 86400u;
    if (day != day_cache_) {
      char s[24];
      time98_format(day * 86400u, s, 3);  // YYYYMMDDhhmmss
      char* d = day_text_;
      std::memcpy(d, s, 4);
      d[4] = '-';
      std::memcpy(d + 5, s + 4, 2);
      d[7] = '-';
      std::memcpy(d + 8, s + 6, 2);
      d[10] = spreadsheet_ ? ' ' : 'T';
      day_cache_ = day;
    }
    std::memcpy(buf, day_text_, 11);
    uint32_t s = t % 86400u;
    uint32_t h = s / 3600u, m = (s / 60u) % 60u, sec = s % 60u;
    char* p = buf + 11;
    *p++ = char('0' + h / 10);
    *p++ = char('0' + h % 10);
    *p++ = ':';
    *p++ = char('0' + m / 10);
    *p++ = char('0' + m % 10);
    *p++ = ':';
    *p++ = char('0' + sec / 10);
    *p++ = char('0' + sec % 10);
    if (spreadsheet_) return 19;
    *p = 'Z';
    return 20;
  }

  // The text of a slot's value for other programs: dates in ISO 8601, the rest as the CSV has
  // it. Returns the length and whether it is a date.
  size_t value_text(const Decoder& dec, int s, char* buf, bool* date) {
    const ValueSlot& v = dec.slot[s];
    *date = is_date(v);
    uint32_t special = v.flags >> 16;
    if (special == FMT_DATE_2SEC) return iso_time(v.raw * 2u, buf);
    if (special == FMT_DATE_SEC) return iso_time(v.raw, buf);
    return dec.format_value(s, buf);
  }

  void add_error(const Decoder& dec, int c, uint32_t code, std::string& errors) {
    char nb[16];
    if (!errors.empty()) errors += "; ";
    errors += labels_[size_t(c)];
    errors += ": ";
    errors += value_error_name(code, nb);
    (void)dec;
  }

  // A housekeeping value as JSON: a number where it reads as one.
  void hk_json(const std::string& v, std::string& o) {
    if (json_number(v.data(), v.size()))
      o += v;
    else
      json_string(text_to_utf8(v), o);
  }

  void csv_reading(const Decoder& dec, uint32_t time, const uint8_t* cols, int n,
                   const std::string& events) {
    char* line = out_.reserve(32 + channels_ * 65);
    size_t k = time ? iso_time(time, line) : 0;
    std::string errors;
    for (int c = 0; c < n; ++c) {
      line[k++] = ',';
      const ValueSlot& v = dec.slot[cols[c]];
      if (v.kind == VK_NONE) continue;
      uint32_t code;
      if (value_error_code(v, &code)) {
        add_error(dec, c, code, errors);
        continue;
      }
      bool date;
      k += value_text(dec, cols[c], line + k, &date);
    }
    for (size_t c = size_t(n); c < channels_; ++c) line[k++] = ',';
    if (hk_.empty() && errors.empty() && events.empty()) {
      line[k++] = ',';
      line[k++] = '\n';
      out_.commit(k);
      return;
    }
    out_.commit(k);
    std::string e;
    for (int h : hk_) {
      e.push_back(',');
      csv_cell(dec.hk_value[h], e);
    }
    e.push_back(',');
    join_text(errors, events);
    csv_cell(errors, e);
    e.push_back('\n');
    out_.write(e);
  }

  void json_reading(const Decoder& dec, uint32_t time, const uint8_t* cols, int n,
                    const std::string& events) {
    // Built where it is flushed from, as the CSV rows: JSON repeats every key in every row.
    // The slack covers a key block copied whole past a shorter key.
    char* line = out_.reserve(48 + sizeof(KeyBlock) + keys_size_ + size_t(n) * 72);
    size_t k = 0;
    auto put = [&](const char* p, size_t len) {
      std::memcpy(line + k, p, len);
      k += len;
    };
    put("{\"time\":", 8);
    if (time) {
      line[k++] = '"';
      k += iso_time(time, line + k);
      line[k++] = '"';
    } else {
      put("null", 4);
    }
    std::string errors;
    // In locals: the row is written through a char pointer, which may alias any member.
    const ValueSlot* slots = dec.slot;
    const KeyBlock* keys = key_blocks_.data();
    for (int c = 0; c < n; ++c) {
      const ValueSlot& v = slots[cols[c]];
      if (v.kind == VK_NONE) continue;
      const KeyBlock& key = keys[c];
      if (key.len) {
        std::memcpy(line + k, key.text, sizeof key.text);
        k += key.len;
      } else {
        put(keys_[size_t(c)].data(), keys_[size_t(c)].size());
      }
      // The common values (hundredths, plain integers, finite floats) are numbers by how they
      // were written: their text is not read back, which right after writing it stalls on
      // every value.
      if (size_t len = dec.format_json_number(cols[c], line + k)) {
        k += len;
        continue;
      }
      uint32_t code;
      if (value_error_code(v, &code)) {
        put("null", 4);
        add_error(dec, c, code, errors);
        continue;
      }
      bool date;
      char* at = line + k;
      size_t len = value_text(dec, cols[c], at, &date);
      if (!date && json_number_in_room(at, len)) {
        k += len;
      } else if (plain_ascii(at, len)) {
        // Quoted in place: only dates and the rare text values move.
        std::memmove(at + 1, at, len);
        at[0] = '"';
        at[len + 1] = '"';
        k += len + 2;
      } else {
        std::string t;
        json_string(text_to_utf8(std::string_view(at, len)), t);
        if (t.size() > 70) t = "null";
        put(t.data(), t.size());
      }
    }
    // Housekeeping comes with few readings: a row without it ends here too.
    bool plain = errors.empty() && events.empty();
    for (size_t i = 0; plain && i < hk_.size(); ++i) plain = dec.hk_value[hk_[i]].empty();
    if (plain) {
      put("}\n", 2);
      out_.commit(k);
      return;
    }
    out_.commit(k);
    std::string e;
    for (size_t i = 0; i < hk_.size(); ++i) {
      const std::string& v = dec.hk_value[hk_[i]];
      if (v.empty()) continue;
      e += keys_[channels_ + i];
      hk_json(v, e);
    }
    join_text(errors, events);
    if (!errors.empty()) {
      e += ",\"event\":";
      json_string(errors, e);
    }
    e += "}\n";
    out_.write(e);
  }

  static bool plain_ascii(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      auto u = static_cast<unsigned char>(p[i]);
      if (u < 0x20 || u > 0x7E || p[i] == '"' || p[i] == '\\') return false;
    }
    return true;
  }

  void write_event(const std::string& text, uint32_t time) {
    std::string o;
    char buf[24];
    if (json_) {
      o = "{\"time\":";
      if (time) {
        o.push_back('"');
        o.append(buf, iso_time(time, buf));
        o.push_back('"');
      } else {
        o += "null";
      }
      o += ",\"event\":";
      json_string(text, o);
      o += "}\n";
    } else {
      if (time) o.append(buf, iso_time(time, buf));
      o.append(labels_.size(), ',');
      o.push_back(',');
      csv_cell(text, o);
      o.push_back('\n');
    }
    out_.write(o);
  }

  bool json_, spreadsheet_;
  ClockZone zone_;
  OutFile out_;
  bool have_columns_ = false;
  // A key as a row writes it (",\"label\":"), in a block of fixed size that is copied whole;
  // len 0 for a key too long for it, written from keys_.
  struct KeyBlock {
    char text[32];
    size_t len;
  };
  // The channels' columns first, then the housekeeping columns (hk_: which).
  std::vector<std::string> labels_, keys_;
  size_t channels_ = 0;
  std::vector<int> hk_;
  std::vector<KeyBlock> key_blocks_;
  std::vector<Pending> pending_;
  size_t keys_size_ = 0;
  uint32_t day_cache_ = 0xFFFFFFFF;
  char day_text_[12] = {};
};

}  // namespace

int readout_export(Decoder& dec, const std::string& path, const ExportOptions& options, FILE* out) {
  TidyExport sink(options, out);
  int r = dec.readout_export(path.c_str(), -1, sink);
  bool ok = sink.finish();
  dec.conv_close();
  if (!ok || std::ferror(out)) {
    if (sink.error()) errno = sink.error();
    return -2;
  }
  return r;
}

}  // namespace qlx
