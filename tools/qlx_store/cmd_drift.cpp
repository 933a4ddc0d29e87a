// qlx_store drift SNO: the logger clock's offsets at each contact and its drift rate.
#include <cstdio>

#include "common/core/config.h"
#include "store/clock_drift.h"
#include "store/store_queries.h"
#include "tools/qlx_store/text_table.h"
#include "tools/qlx_store/tool.h"

namespace qlx::storetool {

namespace {

// Milliseconds to whole seconds, rounded down on both sides of 1970. Plain division rounds towards
// zero, so -1 ms would become second 0; (-1 - 999) / 1000 gives -1, and -1000 ms still gives -1.
std::string ms_time(int64_t t_ms) {
  return store::iso_utc(t_ms >= 0 ? t_ms / 1000 : (t_ms - 999) / 1000);
}

// The format must take exactly one double. Text beyond 47 characters is cut off, not written past
// the buffer.
std::string number(const char* fmt, double v) {
  char b[48];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

// The limit is in ppm and already settled by the caller; the report hands it back as limit_ppm,
// which both outputs print and compare with.
int drift(Tool& tool, store::SqlDb& db, const std::string& serial, double limit) {
  int64_t logger = store::logger_id_of(db, serial);
  store::DriftReport r = store::drift_report(store::clock_points(db, logger), limit);
  if (tool.json) {
    nlohmann::json pts = nlohmann::json::array();
    // A contact without a rate gets null for rate_ppm, and jump_s is null unless the point is a
    // jump, so a reader can't take a filler number for a measurement.
    for (const auto& p : r.points)
      pts.push_back({{"pc_time", ms_time(p.t_ms)},
                     {"kind", p.kind},
                     {"offset_s", double(p.offset_ms) / 1000.0},
                     {"pc_clock_synchronised", p.pc_sync},
                     {"rate_ppm", p.rate_ppm ? nlohmann::json(*p.rate_ppm) : nlohmann::json()},
                     {"jump", p.jump},
                     {"jump_s", p.jump ? nlohmann::json(p.jump_s) : nlohmann::json()},
                     {"set", p.set}});
    print_json({{"serial", serial},
                {"contacts", pts},
                {"drift_ppm", r.rate_ppm ? nlohmann::json(*r.rate_ppm) : nlohmann::json()},
                {"drift_contacts", r.rate_contacts},
                {"drift_since",
                 r.rate_since_ms ? nlohmann::json(ms_time(*r.rate_since_ms)) : nlohmann::json()},
                {"limit_ppm", r.limit_ppm},
                {"beyond_limit", r.rate_ppm && std::abs(*r.rate_ppm) > r.limit_ppm}});
    return EXIT_OK;
  }
  std::vector<std::vector<std::string>> rows;
  // One note for each contact: a jump is named before a clock set, so a point marked as both shows
  // only the jump.
  for (const auto& p : r.points)
    rows.push_back({ms_time(p.t_ms), p.kind, number("%+.1f", double(p.offset_ms) / 1000.0),
                    p.pc_sync, p.rate_ppm ? number("%+.1f", *p.rate_ppm) : "-",
                    p.jump  ? "jump " + number("%+.0f s", p.jump_s)
                    : p.set ? "clock set"
                            : ""});
  std::fputs(
      text_table({"PC TIME", "CONTACT", "OFFSET S", "PC CLOCK SYNCED", "PPM SINCE BEFORE", "NOTE"},
                 rows)
          .c_str(),
      stdout);
  // The limit applies to the size of the rate, fast or slow, and a rate equal to it is still
  // within. A day has 86400 s, so 1 ppm is 0.0864 s a day and 50 ppm is 4.32 s.
  if (r.rate_ppm)
    std::printf("drift %+.1f ppm (%+.2f s/day) over %d contacts since %s; limit %g ppm%s\n",
                *r.rate_ppm, *r.rate_ppm * 0.0864, r.rate_contacts,
                ms_time(*r.rate_since_ms).c_str(), r.limit_ppm,
                std::abs(*r.rate_ppm) > r.limit_ppm ? ": BEYOND THE LIMIT" : "");
  else
    std::printf(
        "drift unknown: the contacts since the last clock set or jump span too short a "
        "time\n");
  return EXIT_OK;
}

}  // namespace

void register_drift(Tool& tool) {
  auto* sub = tool.app.add_subcommand(
      "drift", "A logger clock's offset at each contact and its drift rate (ppm)");
  auto sno = std::make_shared<std::string>();
  // 0 means that --limit was not given; the range check keeps a typed limit at 0.001 or more.
  auto limit = std::make_shared<double>(0);
  sub->add_option("SNO", *sno, "Serial number (hex)")->required();
  sub->add_option("--limit", *limit,
                  "Drift limit in ppm (default: the clock_drift_limit_ppm setting, else 50)")
      ->check(CLI::Range(0.001, 1e6));
  sub->callback([&tool, sno, limit] {
    std::string serial;
    if (!logger_arg(*sno, serial)) {
      tool.exit_code = EXIT_USAGE;
      return;
    }
    // The configured limit is read inside the body, which run_query calls after open_store has
    // applied --home and the settings. Read at registration, it would miss both.
    run_query(tool, [&](store::SqlDb& db) {
      return drift(tool, db, serial, *limit > 0 ? *limit : config().clock_drift_limit_ppm);
    });
  });
}

}  // namespace qlx::storetool
