// qlx_store alarms SNO [--ack ID --comment TEXT [--by WHO]]: the excursions found in a logger's
// read-outs and who acknowledged them.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "store/excursions.h"
#include "store/store_queries.h"
#include "tools/qlx_store/text_table.h"
#include "tools/qlx_store/tool.h"

namespace qlx::storetool {

namespace {

// An ack of 0 means that --ack was not given: the option accepts positive numbers only.
struct AlarmArgs {
  std::string logger, comment, by;
  int64_t ack = 0;
};

// Tries USER, then the login name, then a fixed word, so the name stored is not empty. The buffer
// is zeroed and its last byte is not offered to getlogin_r, which keeps the text terminated.
std::string user_name() {
  if (const char* u = std::getenv("USER"); u && *u) return u;
  char b[64] = {};
  if (getlogin_r(b, sizeof b - 1) == 0 && b[0]) return b;
  return "unknown";
}

// %g keeps six significant digits and drops trailing zeros: 8.0 gives "8", 1234567.0 gives
// "1.23457e+06". The JSON output carries the number itself instead.
std::string value_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

int list(Tool& tool, store::SqlDb& db, int64_t logger, const std::string& serial) {
  auto rows = store::query_alarms(db, logger);
  if (tool.json) {
    nlohmann::json j = nlohmann::json::array();
    for (const auto& a : rows) {
      nlohmann::json acks = nlohmann::json::array();
      for (const auto& k : a.acks)
        acks.push_back({{"by", k.who}, {"at", store::iso_utc(k.at)}, {"comment", k.comment}});
      // An excursion without an end gets a JSON null, where the table says "still outside".
      j.push_back({{"id", a.id},
                   {"channel", a.e.channel},
                   {"side", a.e.side},
                   {"limit", a.e.limit},
                   {"start", store::iso_utc(a.e.start)},
                   {"last_outside", store::iso_utc(a.e.last)},
                   {"end", a.e.end ? nlohmann::json(store::iso_utc(*a.e.end)) : nlohmann::json()},
                   {"extreme", a.e.extreme},
                   {"extreme_at", store::iso_utc(a.e.extreme_t)},
                   {"found_at", store::iso_utc(a.found_at)},
                   {"found_in", a.readout_file},
                   {"acknowledgements", acks}});
    }
    print_json({{"serial", serial}, {"alarms", j}});
    return EXIT_OK;
  }
  std::vector<std::vector<std::string>> t;
  for (const auto& a : rows) {
    std::string ack = "-";
    if (!a.acks.empty()) {
      // A table row has room for one acknowledgement, the last in the list; the JSON output has
      // them all.
      const auto& k = a.acks.back();
      ack = k.who + " " + store::iso_utc(k.at) + ": " + k.comment;
    }
    t.push_back({std::to_string(a.id), std::to_string(a.e.channel),
                 a.e.side + " " + value_text(a.e.limit), store::iso_utc(a.e.start),
                 a.e.end ? store::iso_utc(*a.e.end) : "still outside", value_text(a.e.extreme),
                 store::iso_utc(a.found_at), ack});
  }
  std::fputs(
      text_table({"ID", "CHANNEL", "LIMIT", "START", "END", "EXTREME", "FOUND", "ACKNOWLEDGED"}, t)
          .c_str(),
      stdout);
  return EXIT_OK;
}

// Without --ack this only lists. With it, the comment is checked before anything is written, so a
// refused call stores no acknowledgement.
int alarms(Tool& tool, store::SqlDb& db, const AlarmArgs& a, const std::string& serial) {
  int64_t logger = store::logger_id_of(db, serial);
  if (a.ack == 0) return list(tool, db, logger, serial);
  if (a.comment.empty()) {
    fail("--ack needs a --comment that says what was done");
    return EXIT_USAGE;
  }
  // Whole seconds since the epoch, from the system clock because the time is stored and shown as a
  // date.
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  store::acknowledge_alarm(db, logger, a.ack, {a.by.empty() ? user_name() : a.by, a.comment, now});
  note(tool, "excursion %lld of logger %s acknowledged", static_cast<long long>(a.ack),
       serial.c_str());
  // The list is queried after the write, so a JSON caller gets the alarms as they stand with the
  // acknowledgement made.
  return tool.json ? list(tool, db, logger, serial) : EXIT_OK;
}

}  // namespace

void register_alarms(Tool& tool) {
  auto* sub = tool.app.add_subcommand(
      "alarms",
      "Excursions beyond the alarm limits found in a logger's read-outs; --ack adds "
      "an acknowledgement");
  // The options write into this object while the command line is parsed, after this function has
  // returned. The callback's copy of the shared pointer keeps it alive until then; tool is held by
  // reference and must outlive the parse.
  auto a = std::make_shared<AlarmArgs>();
  sub->add_option("SNO", a->logger, "Serial number (hex)")->required();
  sub->add_option("--ack", a->ack, "Acknowledge the excursion of this ID")
      ->check(CLI::PositiveNumber);
  sub->add_option("--comment", a->comment, "What was found or done (with --ack)");
  sub->add_option("--by", a->by, "Who acknowledges (default: the user name)");
  sub->callback([&tool, a] {
    std::string serial;
    // A serial number that is not accepted ends the command here with a usage error, before
    // run_query is called.
    if (!logger_arg(a->logger, serial)) {
      tool.exit_code = EXIT_USAGE;
      return;
    }
    run_query(tool, [&](store::SqlDb& db) { return alarms(tool, db, *a, serial); });
  });
}

}  // namespace qlx::storetool
