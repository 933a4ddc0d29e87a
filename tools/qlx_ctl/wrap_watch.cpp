#include "tools/qlx_ctl/wrap_watch.h"

#include <algorithm>
#include <cstdio>

#include "store/logger_memory.h"
#include "store/memory_wrap.h"
#include "store/store_queries.h"
#include "tools/qlx_ctl/memory_wrap_check.h"

namespace qlx::ctl {

namespace {

// The figures change only with a read-out: a beacon every few seconds need not ask each time.
constexpr int64_t ASK_EVERY_MS = 5 * 60 * 1000;

}  // namespace

std::optional<WatchEvent> WrapWatch::check(uint32_t serial, int64_t now_ms) {
  auto asked = asked_ms_.find(serial);
  if (asked != asked_ms_.end() && now_ms - asked->second < ASK_EVERY_MS) return std::nullopt;
  asked_ms_[serial] = now_ms;
  char sno[8];
  std::snprintf(sno, sizeof sno, "%06X", serial & 0xFFFFFFu);
  std::optional<store::WrapWarning> w;
  try {
    auto ids = db_.query("SELECT logger_id FROM loggers WHERE serial = $1", {std::string(sno)});
    if (ids.empty()) return std::nullopt;
    int64_t id = store::as_int(ids[0][0]);
    std::optional<store::MemoryFigures> m = store::memory_figures(db_, id);
    std::vector<int64_t> times = store::readout_times(db_, id);
    std::optional<int64_t> cadence = store::collection_cadence(times);
    if (!m || !cadence || times.empty()) return std::nullopt;
    // The next collection as the last ones went, or now where it is overdue.
    int64_t next = std::max(times.back() + *cadence, now_ms / 1000);
    w = store::wrap_warning(*m, next, sno);
  } catch (const std::exception&) {
    return std::nullopt;  // the store's failures are told where the live values go in
  }
  if (!w) return std::nullopt;
  auto told = told_.find(serial);
  if (told != told_.end() && told->second == w->at) return std::nullopt;
  told_[serial] = w->at;
  WatchEvent e;
  e.serial = serial;
  e.kind = "memory_wrap";
  e.time_ms = now_ms;
  e.detail = wrap_json(*w);
  return e;
}

}  // namespace qlx::ctl
