// qlx_store completeness SNO: the readings promised, the readings stored, and what is missing.
#include <cstdio>

#include "store/completeness_query.h"
#include "store/store_queries.h"
#include "tools/qlx_store/text_table.h"
#include "tools/qlx_store/tool.h"

namespace qlx::storetool {

namespace {

// CLI11 writes the options into this while it parses, and the command's callback reads it
// afterwards. An empty from or to leaves that side of the time span open.
struct Args {
  std::string logger, from, to;
  // 0 stands for an option that was not given. The range check on --capacity starts at 1, so the
  // value can't be typed.
  int64_t capacity = 0;
};

// Returns the exit status that run_query keeps in the tool. A StoreError from the queries is not
// caught here: run_query turns it into a message and status 1.
int report(Tool& tool, store::SqlDb& db, const Args& a, const std::string& serial) {
  std::optional<int64_t> from, to;
  // Each pair ties a text to the slot it fills through a pointer, so both bounds pass the same
  // check. A text that can't be parsed ends the command before the history is queried.
  for (auto [text, slot] : {std::pair{&a.from, &from}, std::pair{&a.to, &to}}) {
    if (text->empty()) continue;
    *slot = store::parse_time_arg(*text);
    if (!*slot) {
      fail("'%s' is not a time (YYYY-MM-DD or YYYY-MM-DDThh:mm[:ss], UTC)", text->c_str());
      return EXIT_USAGE;
    }
  }
  std::optional<int64_t> capacity;
  if (a.capacity > 0) capacity = a.capacity;
  store::Completeness c = store::completeness(
      store::completeness_history(db, store::logger_id_of(db, serial), capacity), from, to);
  // The reason given when wrap_at is empty. With a capacity on the command line the memory size
  // can't be what is lacking, so the text then names the readings instead.
  const char* no_wrap = capacity ? "unknown: no reading stored"
                                 : "unknown: the store knows no memory size or fill rate of "
                                   "this logger yet (give --capacity)";
  if (tool.json) {
    nlohmann::json m = nlohmann::json::array();
    for (const auto& x : c.missing)
      m.push_back({{"after", store::iso_utc(x.after)},
                   {"before", store::iso_utc(x.before)},
                   {"missing", x.missing},
                   {"cause", store::gap_cause_name(x.cause)}});
    // Unknown values are written as null, so the keys stay the same for every logger. Just one of
    // wrap_at and wrap_note holds a value.
    print_json(
        {{"serial", serial},
         {"promised", c.promised},
         {"stored", c.stored},
         {"percent", c.percent ? nlohmann::json(*c.percent) : nlohmann::json()},
         {"missing", m},
         {"wrap_at", c.wrap_at ? nlohmann::json(store::iso_utc(*c.wrap_at)) : nlohmann::json()},
         {"wrap_note", c.wrap_at ? nlohmann::json() : nlohmann::json(no_wrap)}});
    return EXIT_OK;
  }
  std::printf("promised %lld, stored %lld", static_cast<long long>(c.promised),
              static_cast<long long>(c.stored));
  if (c.percent) std::printf(" (%.2f %%)", *c.percent);
  std::printf("\nmemory wraps %s\n", c.wrap_at ? store::iso_utc(*c.wrap_at).c_str() : no_wrap);
  std::vector<std::vector<std::string>> rows;
  for (const auto& x : c.missing)
    rows.push_back({store::iso_utc(x.after), store::iso_utc(x.before), std::to_string(x.missing),
                    store::gap_cause_name(x.cause)});
  std::fputs(text_table({"LAST BEFORE", "FIRST AFTER", "MISSING READINGS", "CAUSE"}, rows).c_str(),
             stdout);
  return EXIT_OK;
}

}  // namespace

void register_completeness(Tool& tool) {
  auto* sub = tool.app.add_subcommand(
      "completeness",
      "Readings a logger's settings promised, readings stored, and the missing intervals "
      "with their cause");
  auto a = std::make_shared<Args>();
  sub->add_option("SNO", a->logger, "Serial number (hex)")->required();
  sub->add_option("--from", a->from, "From this time on (UTC: YYYY-MM-DD[Thh:mm[:ss]])");
  sub->add_option("--to", a->to, "Before this time (UTC)");
  sub->add_option("--capacity", a->capacity,
                  "Readings the logger's memory holds, for the date it wraps (default: the memory "
                  "figures of its last read-out)")
      ->check(CLI::Range(int64_t(1), int64_t(1) << 40));
  // Runs during the parse in main, after register_completeness has returned, so it holds its own
  // shared_ptr to the arguments.
  sub->callback([&tool, a] {
    std::string serial;
    if (!logger_arg(a->logger, serial)) {
      tool.exit_code = EXIT_USAGE;
      return;
    }
    run_query(tool, [&](store::SqlDb& db) { return report(tool, db, *a, serial); });
  });
}

}  // namespace qlx::storetool
