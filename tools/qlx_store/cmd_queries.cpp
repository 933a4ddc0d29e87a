// qlx_store loggers | series SNO | gaps SNO | readouts SNO: what the store holds.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/completeness_query.h"
#include "store/live_readings.h"
#include "store/store_queries.h"
#include "tools/common/output_file.h"
#include "tools/qlx_store/text_table.h"
#include "tools/qlx_store/tool.h"

namespace qlx::storetool {

namespace {

// For the text tables, where a dash marks a missing time; time_json gives null for the same case.
std::string time_text(const std::optional<int64_t>& t) {
  return t ? store::iso_utc(*t) : "-";
}

nlohmann::json time_json(const std::optional<int64_t>& t) {
  return t ? nlohmann::json(store::iso_utc(*t)) : nlohmann::json();
}

// For plain numbers such as memory addresses. Times go through time_json, or they would come out
// as bare seconds.
nlohmann::json opt_json(const std::optional<int64_t>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json();
}

// Takes no serial number, so it is registered on its own and not through register_logger_query.
int loggers(Tool& tool, store::SqlDb& db) {
  auto list = store::query_loggers(db);
  // Runs parallel to list: percent[i] belongs to list[i], so neither may be sorted or filtered
  // alone. The empty bounds ask for the whole history, and each logger costs a further set of
  // queries.
  std::vector<std::optional<double>> percent;
  for (const auto& l : list)
    percent.push_back(
        store::completeness(store::completeness_history(db, store::logger_id_of(db, l.serial), {}),
                            {}, {})
            .percent);
  if (tool.json) {
    nlohmann::json j = nlohmann::json::array();
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& l = list[i];
      j.push_back(
          {{"serial", l.serial},
           {"net", l.net.empty() ? nlohmann::json() : nlohmann::json(l.net)},
           {"name", l.name},
           {"channels", l.channels},
           {"first_reading", time_json(l.first)},
           {"last_reading", time_json(l.last)},
           {"last_readout", time_json(l.last_readout)},
           {"readouts", l.readouts},
           {"readings", l.readings},
           {"gaps", l.gaps},
           {"complete_percent", percent[i] ? nlohmann::json(*percent[i]) : nlohmann::json()}});
    }
    print_json({{"store", db.where()}, {"loggers", j}});
    return EXIT_OK;
  }
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& l = list[i];
    // The dash stays when the percentage is unknown; otherwise snprintf overwrites it, for example
    // with "99.5 %".
    char pc[16] = "-";
    if (percent[i]) std::snprintf(pc, sizeof pc, "%.1f %%", *percent[i]);
    rows.push_back({l.serial, l.name.empty() ? "-" : l.name, std::to_string(l.channels),
                    time_text(l.first), time_text(l.last), time_text(l.last_readout),
                    std::to_string(l.readings), std::to_string(l.gaps), pc});
  }
  std::fputs(text_table({"SERIAL", "NAME", "CHANNELS", "FIRST READING", "LAST READING",
                         "LAST READ-OUT", "READINGS", "GAPS", "COMPLETE"},
                        rows)
                 .c_str(),
             stdout);
  return EXIT_OK;
}

int readouts(Tool& tool, store::SqlDb& db, const std::string& serial) {
  auto list = store::query_readouts(db, serial);
  // Three states in an int: 1 is complete, 0 is partial, and any other value counts as unknown.
  auto complete = [](int c) { return c == 1 ? "complete" : c == 0 ? "partial" : "unknown"; };
  if (tool.json) {
    nlohmann::json j = nlohmann::json::array();
    for (const auto& r : list)
      j.push_back({{"id", r.id},
                   {"file", r.file_name},
                   {"sha256", r.sha256},
                   {"first_address", opt_json(r.first_address)},
                   {"last_address", opt_json(r.last_address)},
                   {"read_at", time_json(r.read_at)},
                   {"interface", r.interface},
                   {"pc", r.pc},
                   {"time_zone", r.time_zone},
                   {"result", complete(r.complete)},
                   {"readings", r.readings},
                   {"duplicates", r.duplicates},
                   {"conflicts", r.conflicts},
                   {"decoder_errors", r.decoder_errors}});
    print_json({{"serial", serial}, {"readouts", j}});
    return EXIT_OK;
  }
  std::vector<std::vector<std::string>> rows;
  // The table shows the first 16 characters of the SHA-256 to keep the row short; the JSON output
  // has the full value for comparing files.
  for (const auto& r : list)
    rows.push_back({std::to_string(r.id), r.file_name, time_text(r.read_at),
                    r.interface.empty() ? "-" : r.interface, r.pc.empty() ? "-" : r.pc,
                    complete(r.complete), std::to_string(r.readings), std::to_string(r.conflicts),
                    r.sha256.substr(0, 16)});
  std::fputs(text_table({"ID", "FILE", "READ AT", "INTERFACE", "PC", "RESULT", "NEW READINGS",
                         "CONFLICTS", "SHA-256"},
                        rows)
                 .c_str(),
             stdout);
  return EXIT_OK;
}

int gaps(Tool& tool, store::SqlDb& db, const std::string& serial) {
  store::GapReport g = store::query_gaps(db, store::logger_id_of(db, serial));
  if (tool.json) {
    nlohmann::json j = nlohmann::json::array();
    // The time between two neighbouring readings includes one normal period, which is taken off.
    // With a period of 600 s and readings at 0 and 1800 s, 1800 - 600 leaves 1200 s missing.
    for (const auto& x : g.gaps)
      j.push_back({{"after", store::iso_utc(x.after)},
                   {"before", store::iso_utc(x.before)},
                   {"missing_s", x.before - x.after - g.period}});
    print_json({{"serial", serial}, {"period_s", g.period}, {"gaps", j}});
    return EXIT_OK;
  }
  std::vector<std::vector<std::string>> rows;
  // The same gap counted in readings: 1800 / 600 is 3 steps, less 1 for the reading that closes
  // the gap, so 2 are missing. A period of 0 gives 0, which avoids dividing by zero.
  for (const auto& x : g.gaps)
    rows.push_back({store::iso_utc(x.after), store::iso_utc(x.before),
                    std::to_string(g.period ? (x.before - x.after) / g.period - 1 : 0)});
  std::printf("period %lld s\n", static_cast<long long>(g.period));
  std::fputs(text_table({"LAST BEFORE", "FIRST AFTER", "MISSING READINGS"}, rows).c_str(), stdout);
  return EXIT_OK;
}

// The defaults here are what the command does with no options: CSV to standard output, all
// channels, corrected times.
struct SeriesArgs {
  std::string logger, from, to, format = "csv", out = "-";
  // Below 0 means every channel. The option accepts only 1 to 160, so -1 can't be typed.
  int channel = -1;
  bool logger_time = false;
  bool live = false;
};

// The live values the watch stored, one CSV row each: no corrections, the time is the PC's
// when the beacon was heard.
int64_t write_live(store::SqlDb& db, const std::string& serial, int channel, int64_t from_ms,
                   int64_t to_ms, FILE* out) {
  int64_t n = 0;
  // Asked first, so an unknown logger leaves no header behind.
  auto rows = store::query_live_readings(db, serial, from_ms, to_ms);
  std::fputs("serial,channel,time_utc,value,unit,interface\n", out);
  for (const store::LiveReadingRow& r : rows) {
    // The query has no channel argument, so other channels are dropped here and don't count in n.
    if (channel >= 0 && r.channel != channel) continue;
    // The first 19 characters of the ISO time reach to the seconds; the milliseconds and the Z are
    // then added by hand. 1700000000123 splits into 1700000000 s and 123 ms and prints as
    // 2023-11-14T22:13:20.123Z.
    std::fprintf(out, "%s,%d,%s.%03dZ,%.10g,%s,%s\n", serial.c_str(), r.channel,
                 store::iso_utc(r.t_ms / 1000).substr(0, 19).c_str(), int(r.t_ms % 1000), r.value,
                 r.unit.c_str(), r.interface.c_str());
    ++n;
  }
  // The stream's error flag stays set after a failed write, so one test at the end covers all
  // rows. -1 can't be mistaken for a count, and 0 rows is a success.
  return std::ferror(out) ? -1 : n;
}

// Is not handed the tool, so --json has no effect on it; the shape of the output comes from
// --format.
int series(store::SqlDb& db, const SeriesArgs& a, const std::string& serial) {
  store::SeriesQuery q;
  q.serial = serial;
  if (a.channel >= 0) q.channel = a.channel;
  // Both times are checked before the output is opened, so a mistyped one ends the command without
  // touching the output file.
  for (auto [text, slot] : {std::pair{&a.from, &q.from}, std::pair{&a.to, &q.to}}) {
    if (text->empty()) continue;
    *slot = store::parse_time_arg(*text);
    if (!*slot) {
      fail("'%s' is not a time (YYYY-MM-DD or YYYY-MM-DDThh:mm[:ss], UTC)", text->c_str());
      return EXIT_USAGE;
    }
  }
  q.logger_time = a.logger_time;
  q.format = a.format == "jsonl" ? store::SeriesFormat::JsonLines : store::SeriesFormat::Csv;
  FILE* out = tools::open_output(a.out);
  if (!out) return EXIT_FAILED;
  // The query holds seconds, the live values milliseconds. The end is exclusive, so --to at second
  // 100 becomes 99999, the last millisecond before it; open sides become the int64 extremes. The
  // live branch is not given q, so the format and the logger's own time play no part in it.
  int64_t n = a.live ? write_live(db, serial, a.channel, q.from ? *q.from * 1000 : INT64_MIN,
                                  q.to ? *q.to * 1000 - 1 : INT64_MAX, out)
                     : store::write_series(db, q, out);
  // Closed before the result is judged, because buffered data may reach the disk only now: a full
  // disk can show up here though each write seemed to succeed.
  bool closed = tools::close_output(out);
  if (n < 0 || !closed) {
    fail("Can't write '%s'", a.out == "-" ? "(stdout)" : a.out.c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

// A command with a logger's serial number as its one argument.
void register_logger_query(Tool& tool, const char* name, const char* help,
                           int (*query)(Tool&, store::SqlDb&, const std::string&)) {
  // One registration for each command of this shape; the query must match the pointer's signature
  // and return an exit status.
  auto* sub = tool.app.add_subcommand(name, help);
  auto sno = std::make_shared<std::string>();
  sub->add_option("SNO", *sno, "Serial number (hex)")->required();
  // The serial text and the function pointer are captured by value, since the callback runs after
  // this function has returned. The inner lambda may use references: run_query calls it before it
  // returns.
  sub->callback([&tool, sno, query] {
    std::string serial;
    if (!logger_arg(*sno, serial)) {
      tool.exit_code = EXIT_USAGE;
      return;
    }
    run_query(tool, [&](store::SqlDb& db) { return query(tool, db, serial); });
  });
}

}  // namespace

void register_loggers(Tool& tool) {
  auto* sub = tool.app.add_subcommand(
      "loggers", "Every logger in the store: channels, first and last reading, gaps, completeness");
  sub->callback([&tool] { run_query(tool, [&](store::SqlDb& db) { return loggers(tool, db); }); });
}

void register_readouts(Tool& tool) {
  register_logger_query(tool, "readouts", "The read-outs of a logger in the store", readouts);
}

void register_gaps(Tool& tool) {
  register_logger_query(tool, "gaps",
                        "Intervals longer than 1.5 periods in which a logger has no reading", gaps);
}

void register_series(Tool& tool) {
  auto* sub = tool.app.add_subcommand(
      "series",
      "Readings of a logger as the tidy table of qlx_conv export (corrected times in UTC)");
  auto a = std::make_shared<SeriesArgs>();
  sub->add_option("SNO", a->logger, "Serial number (hex)")->required();
  // The range check runs while parsing, so series() sees either a channel from 1 to 160 or the -1
  // of the default.
  sub->add_option("--channel", a->channel, "Only this channel (1, 2, ...)")
      ->check(CLI::Range(1, 160));
  sub->add_option("--from", a->from, "From this time on (UTC: YYYY-MM-DD[Thh:mm[:ss]])");
  sub->add_option("--to", a->to, "Before this time (UTC)");
  // Only these two words pass, which is why series() can treat anything but jsonl as CSV.
  sub->add_option("--format", a->format, "csv (default) or jsonl (JSON Lines)")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  sub->add_option("-o", a->out, "Output file, or - for standard output (default)");
  sub->add_flag("--logger-time", a->logger_time,
                "Times of the logger's own clock, not corrected by its clock contacts");
  sub->add_flag("--live", a->live,
                "The live values qlx_ctl watch --store heard in beacons, not read-out readings "
                "(CSV)");
  sub->callback([&tool, a] {
    std::string serial;
    if (!logger_arg(a->logger, serial)) {
      tool.exit_code = EXIT_USAGE;
      return;
    }
    run_query(tool, [&](store::SqlDb& db) { return series(db, *a, serial); });
  });
}

}  // namespace qlx::storetool
