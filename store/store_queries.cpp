/*
 * Answers questions about the store with SELECTs alone, from the list of loggers to a whole series
 * of readings. A serial is first turned into the logger's id, by which the other tables are
 * searched; query_gaps takes that id directly. Summaries are collected in memory, while query_gaps
 * and write_series take the readings row by row through SqlDb::each and depend on the ORDER BY of
 * their SQL to compare each row with the one before. SQL NULL in a time or address reaches the
 * caller as an empty optional.
 */
#include "store/store_queries.h"

#include <charconv>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

#include "common/formats/reading_columns.h"
#include "common/formats/table_text.h"
#include "common/formats/value_format.h"

namespace qlx::store {

namespace {

std::optional<int64_t> opt_int(const SqlValue& v) {
  return is_null(v) ? std::nullopt : std::optional<int64_t>(as_int(v));
}

// An open end of a time range: far beyond real times, yet well inside int64_t. With it the
// readings query can always bind $2 and $3, whether or not a limit was given.
constexpr int64_t kNoLimit = int64_t(1) << 60;

}  // namespace

// Takes one to six hex digits in either case: "a101" is read as 0xA101 and written as "00A101".
// The check of r.ptr refuses text with anything after the digits, so "0x12" fails at the x. `out`
// is left as it was when the result is false.
bool serial_key(const std::string& text, std::string& out) {
  if (text.empty() || text.size() > 6) return false;
  unsigned v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  char b[8];
  std::snprintf(b, sizeof b, "%06X", v);
  out = b;
  return true;
}

int64_t logger_id_of(SqlDb& db, const std::string& serial) {
  auto rows = db.query("SELECT logger_id FROM loggers WHERE serial = $1", {serial});
  if (rows.empty())
    throw StoreError("logger " + serial + " is not in the store (" + db.where() + ")");
  return as_int(rows[0][0]);
}

std::vector<LoggerSummary> query_loggers(SqlDb& db) {
  std::vector<LoggerSummary> out;
  std::vector<int64_t> ids;
  for (const SqlRow& r :
       db.query("SELECT l.logger_id, l.serial, l.net, l.name, "
                " (SELECT count(*) FROM channels c WHERE c.logger_id = l.logger_id), "
                " (SELECT count(*) FROM readouts o WHERE o.logger_id = l.logger_id), "
                " (SELECT max(read_at) FROM readouts o WHERE o.logger_id = l.logger_id) "
                "FROM loggers l ORDER BY l.serial",
                {})) {
    LoggerSummary s;
    ids.push_back(as_int(r[0]));
    s.serial = as_text(r[1]);
    s.net = as_text(r[2]);
    s.name = as_text(r[3]);
    s.channels = as_int(r[4]);
    s.readouts = as_int(r[5]);
    s.last_readout = opt_int(r[6]);
    out.push_back(s);
  }
  // ids[i] belongs to out[i], as both were filled in the same turn. An aggregate without GROUP BY
  // gives one row even for a logger without readings, with count 0 and NULL times, so r.at(0)
  // holds and first and last stay empty.
  for (size_t i = 0; i < out.size(); ++i) {
    // Each on its own: the key's first column makes these a range of one logger.
    auto r =
        db.query("SELECT count(*), min(t), max(t) FROM readings WHERE logger_id = $1", {ids[i]});
    out[i].readings = as_int(r.at(0)[0]);
    out[i].first = opt_int(r[0][1]);
    out[i].last = opt_int(r[0][2]);
    out[i].gaps = int64_t(query_gaps(db, ids[i]).gaps.size());
  }
  return out;
}

std::vector<ReadoutSummary> query_readouts(SqlDb& db, const std::string& serial) {
  int64_t id = logger_id_of(db, serial);
  std::vector<ReadoutSummary> out;
  for (const SqlRow& r :
       db.query("SELECT readout_id, file_name, sha256, interface, pc, time_zone, first_address, "
                "last_address, read_at, complete, readings, duplicates, conflicts, decoder_errors "
                "FROM readouts WHERE logger_id = $1 ORDER BY read_at, readout_id",
                {id})) {
    ReadoutSummary s;
    s.id = as_int(r[0]);
    s.file_name = as_text(r[1]);
    s.sha256 = as_text(r[2]);
    s.interface = as_text(r[3]);
    s.pc = as_text(r[4]);
    s.time_zone = as_text(r[5]);
    s.first_address = opt_int(r[6]);
    s.last_address = opt_int(r[7]);
    s.read_at = opt_int(r[8]);
    s.complete = is_null(r[9]) ? -1 : int(as_int(r[9]));
    s.readings = as_int(r[10]);
    s.duplicates = as_int(r[11]);
    s.conflicts = as_int(r[12]);
    s.decoder_errors = as_int(r[13]);
    out.push_back(s);
  }
  return out;
}

// Times 0, 600, 1200, 3000 give the spacings 600 (twice) and 1800 (once), so the period is 600 and
// the one gap is {1200, 3000}.
GapReport query_gaps(SqlDb& db, int64_t logger_id) {
  // Channels read together share a time; without DISTINCT their distances of 0 would be counted as
  // spacings too.
  const std::string times = "SELECT DISTINCT t FROM readings WHERE logger_id = $1 ORDER BY t";
  // The usual spacing first (the most common one), then the intervals well beyond it; two
  // passes keep the memory small however many readings there are.
  std::unordered_map<int64_t, int64_t> spacing;
  std::optional<int64_t> prev;
  db.each(times, {logger_id}, [&](const SqlRow& r) {
    int64_t t = as_int(r[0]);
    if (prev) ++spacing[t - *prev];
    prev = t;
  });
  GapReport g;
  int64_t best = 0;
  // On a tie the shorter spacing wins, so the result does not depend on the order in which the
  // unordered map is walked.
  for (auto [d, n] : spacing)
    if (n > best || (n == best && d < g.period)) {
      best = n;
      g.period = d;
    }
  // Fewer than two distinct times leave no spacing to count, so period stays 0 and no gap is
  // reported.
  if (g.period <= 0) return g;
  prev.reset();
  db.each(times, {logger_id}, [&](const SqlRow& r) {
    int64_t t = as_int(r[0]);
    // The factor 1.5 in whole numbers: with a period of 600, a distance of 900 is no gap (1800 >
    // 1800 is false), while 901 is one.
    if (prev && 2 * (t - *prev) > 3 * g.period) g.gaps.push_back({*prev, t});
    prev = t;
  });
  return g;
}

std::string iso_utc(int64_t t) {
  std::time_t tt = std::time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A format counts only when it uses up the whole text, save for one closing Z; "2026-03-01T12:00"
// fails the formats with seconds and matches the third. Fields the format lacks stay 0 from tm{},
// so a bare date means midnight. timegm reads the fields as UTC, whatever the machine's time zone.
std::optional<int64_t> parse_time_arg(const std::string& text) {
  for (const char* f :
       {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), f, &tm);
    if (end && (*end == 0 || (end[0] == 'Z' && end[1] == 0))) return int64_t(timegm(&tm));
  }
  return std::nullopt;
}

namespace {

struct SeriesColumn {
  int channel;
  std::string label, key;  // key: ,"label": for JSON Lines
};

// to_chars without a precision gives the shortest text that reads back as the same double, with a
// point in every locale; 32 characters hold the longest one.
void number_text(double v, std::string& out) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Seconds, rounded up; 0 without contacts.
int64_t max_clock_offset_s(SqlDb& db, int64_t logger) {
  auto r = db.query(
      "SELECT max(CASE WHEN offset_ms < 0 THEN -offset_ms ELSE offset_ms END) FROM clock_contacts "
      "WHERE logger_id = $1",
      {logger});
  if (r.empty() || is_null(r[0][0])) return 0;
  // The division drops the fraction, and the 2 makes up for it with over a second to spare: 1500
  // ms gives 3. Contacts with offset 0 still give 2, so write_series then also filters by the
  // corrected time.
  return as_int(r[0][0]) / 1000 + 2;
}

}  // namespace

// Settles the columns first, then gathers the readings of one time in `row` and writes them out
// when the time changes. A reading without a value leaves an empty cell in CSV and a null in JSON
// Lines; its error, if it has one, goes by name into the event of that row.
int64_t write_series(SqlDb& db, const SeriesQuery& q, FILE* out) {
  int64_t logger = logger_id_of(db, q.serial);
  std::vector<SeriesColumn> cols;
  std::string csql = "SELECT channel, name, unit FROM channels WHERE logger_id = $1";
  // Filled one by one: GCC 12 sees an uninitialised string in a braced list of variants.
  SqlParams cp;
  cp.emplace_back(std::in_place_type<int64_t>, logger);
  if (q.channel) {
    csql += " AND channel = $2";
    cp.emplace_back(std::in_place_type<int64_t>, int64_t(*q.channel));
  }
  for (const SqlRow& r : db.query(csql + " ORDER BY channel", cp)) {
    // The key starts with a comma because "time" opens each JSON line, so a column need not know
    // whether it is the first one written.
    SeriesColumn c{int(as_int(r[0])), column_label(as_text(r[1]), as_text(r[2])), ","};
    json_string(c.label, c.key);
    c.key += ":";
    cols.push_back(std::move(c));
  }
  // Only a channel asked for by number must exist; a logger without channels passes, with just
  // time and event in the header.
  if (q.channel && cols.empty())
    throw StoreError("logger " + q.serial + " has no channel " + std::to_string(*q.channel) +
                     " in the store");
  std::map<int, size_t> at;
  for (size_t i = 0; i < cols.size(); ++i) at[cols[i].channel] = i;
  bool json = q.format == SeriesFormat::JsonLines;
  std::string line;
  if (!json) {
    line = "time";
    for (const SeriesColumn& c : cols) {
      line += ',';
      csv_cell(c.label, line);
    }
    line += ",event\n";
    if (std::fputs(line.c_str(), out) < 0) return -1;
  }

  // One row per time: the readings of that time arrive together, in channel order.
  struct Cell {
    // `set` means a reading arrived for this time, has_value that its value was not NULL. JSON
    // Lines needs both: a channel without a reading gets no key, one without a value gets null.
    bool set = false, has_value = false;
    double value = 0;
    int error = -1;
  };
  std::vector<Cell> row(cols.size());
  std::optional<int64_t> row_t;
  int64_t rows = 0;
  bool failed = false;
  auto flush = [&] {
    // No reading has come yet, so the closing flush of an empty result writes no row.
    if (!row_t) return;
    line.clear();
    std::string errors;
    auto note_error = [&](size_t i) {
      char nb[16];
      if (!errors.empty()) errors += "; ";
      errors += cols[i].label + ": " + value_error_name(uint32_t(row[i].error), nb);
    };
    if (json) {
      line = "{\"time\":\"" + iso_utc(*row_t) + "\"";
      for (size_t i = 0; i < cols.size(); ++i) {
        if (!row[i].set) continue;
        line += cols[i].key;
        if (row[i].has_value) {
          number_text(row[i].value, line);
        } else {
          line += "null";
          if (row[i].error >= 0) note_error(i);
        }
      }
      if (!errors.empty()) {
        line += ",\"event\":";
        json_string(errors, line);
      }
      line += "}\n";
    } else {
      line = iso_utc(*row_t);
      for (size_t i = 0; i < cols.size(); ++i) {
        line += ',';
        if (row[i].has_value)
          number_text(row[i].value, line);
        else if (row[i].set && row[i].error >= 0)
          note_error(i);
      }
      line += ',';
      csv_cell(errors, line);
      line += '\n';
    }
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) failed = true;
    ++rows;
    for (Cell& c : row) c = Cell{};
  };

  // The logger's time keys the table; corrected times lie within the largest offset of it.
  int64_t margin = q.logger_time ? 0 : max_clock_offset_s(db, logger);
  std::string sql = std::string("SELECT ") + (q.logger_time ? "t" : "COALESCE(t_corrected, t)") +
                    ", channel, value, error FROM readings WHERE logger_id = $1 AND t >= $2 AND "
                    "t < $3";
  SqlParams p;
  p.emplace_back(std::in_place_type<int64_t>, logger);
  p.emplace_back(std::in_place_type<int64_t>, q.from ? *q.from - margin : -kNoLimit);
  p.emplace_back(std::in_place_type<int64_t>, q.to ? *q.to + margin : kNoLimit);
  if (q.channel) {
    sql += " AND channel = $4";
    p.emplace_back(std::in_place_type<int64_t>, int64_t(*q.channel));
  }
  // The limits on t above are only a coarse range, widened by margin; these decide by the
  // corrected time. With from = 1000 and margin 3, rows from t = 997 are fetched and those
  // corrected to before 1000 dropped. The numbers follow p: $4 and $5, or $5 and $6 when a channel
  // took $4.
  if (margin) {
    std::string k = std::to_string(p.size() + 1), k2 = std::to_string(p.size() + 2);
    sql += " AND COALESCE(t_corrected, t) >= $" + k + " AND COALESCE(t_corrected, t) < $" + k2;
    p.emplace_back(std::in_place_type<int64_t>, q.from.value_or(-kNoLimit));
    p.emplace_back(std::in_place_type<int64_t>, q.to.value_or(kNoLimit));
  }
  db.each(sql + " ORDER BY t, channel", p, [&](const SqlRow& r) {
    // After a failed write the remaining rows are passed over, and the function ends with -1.
    if (failed) return;
    int64_t t = as_int(r[0]);
    if (row_t && t != *row_t) flush();
    row_t = t;
    auto it = at.find(int(as_int(r[1])));
    if (it == at.end()) return;
    Cell& c = row[it->second];
    c.set = true;
    c.has_value = !is_null(r[2]);
    c.value = as_double(r[2]);
    c.error = is_null(r[3]) ? -1 : int(as_int(r[3]));
  });
  // The last time has no later one to push it out.
  flush();
  // Buffered output may fail only when it is really written, so success is reported after the
  // flush.
  if (failed || std::fflush(out) != 0) return -1;
  return rows;
}

}  // namespace qlx::store
