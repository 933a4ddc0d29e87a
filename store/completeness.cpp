/*
 * Measures how many of the readings a logger should have taken are stored, and explains each gap.
 * completeness sorts its own copy of the history, walks neighbouring readings and compares their
 * distance with the period in force, then asks cause_of why readings are absent. It finally
 * estimates from the memory figures when unread data will be overwritten.
 */
#include "store/completeness.h"

#include <algorithm>
#include <cmath>

namespace qlx::store {

const char* gap_cause_name(GapCause c) {
  switch (c) {
    case GapCause::Cleared:
      return "logger cleared";
    case GapCause::Damaged:
      return "damaged record";
    case GapCause::Partial:
      return "partial read-out";
    case GapCause::Wrapped:
      return "memory wrapped before it was read";
    case GapCause::Silent:
      return "logger silent";
  }
  return "logger silent";
}

namespace {

// Needs periods sorted by time, as the last change at or before t wins. Times before the first
// change use that first period.
int64_t period_at(const History& h, int64_t t) {
  int64_t p = h.periods.empty() ? h.fallback_period_s : h.periods.front().period_s;
  for (const auto& c : h.periods)
    if (c.t <= t) p = c.period_s;
  return p;
}

bool any_in(const std::vector<int64_t>& ts, int64_t lo, int64_t hi, bool lo_open) {
  return std::any_of(ts.begin(), ts.end(),
                     [&](int64_t t) { return (lo_open ? t > lo : t >= lo) && t <= hi; });
}

// The order of the tests is the precedence: a clear outranks damage, which outranks what the
// read-outs tell. A clear exactly at a is not counted, since that reading survived it.
GapCause cause_of(const History& h, int64_t a, int64_t b) {
  if (any_in(h.clears, a, b, true)) return GapCause::Cleared;
  if (any_in(h.damaged, a, b, false)) return GapCause::Damaged;
  const ReadoutSpan* before = nullptr;
  const ReadoutSpan* after = nullptr;
  for (const auto& r : h.readouts) {
    if (r.last_t == a) before = &r;
    if (r.first_t == b) after = &r;
  }
  if (before && before->complete == 0) return GapCause::Partial;
  // The later read-out began past where the earlier ended although it read all there was:
  // the readings between had been overwritten by then.
  if (before && after && before != after && after->complete != 0) return GapCause::Wrapped;
  return GapCause::Silent;
}

}  // namespace

Completeness completeness(History h, std::optional<int64_t> from, std::optional<int64_t> to) {
  std::sort(h.periods.begin(), h.periods.end(),
            [](const PeriodChange& x, const PeriodChange& y) { return x.t < y.t; });
  std::sort(h.readings.begin(), h.readings.end());
  h.readings.erase(std::unique(h.readings.begin(), h.readings.end()), h.readings.end());
  Completeness c;
  std::vector<int64_t> in;
  // The window is half open, and only gaps between two readings inside it count; time missing at
  // its edges is not noticed.
  for (int64_t t : h.readings)
    if ((!from || t >= *from) && (!to || t < *to)) in.push_back(t);
  c.stored = static_cast<int64_t>(in.size());
  c.promised = c.stored;
  for (size_t i = 1; i < in.size(); ++i) {
    int64_t a = in[i - 1], b = in[i], p = period_at(h, a);
    // Up to one and a half periods is taken as jitter, tested in whole numbers. With a 60 s
    // period, 90 s passes, 91 s means one missing reading and 300 s means four.
    if (p <= 0 || 2 * (b - a) <= 3 * p) continue;
    MissingInterval m;
    m.after = a;
    m.before = b;
    m.missing = std::max<int64_t>(1, std::llround(double(b - a) / double(p)) - 1);
    m.cause = cause_of(h, a, b);
    c.promised += m.missing;
    c.missing.push_back(m);
  }
  if (c.promised > 0) c.percent = 100.0 * double(c.stored) / double(c.promised);
  std::optional<int64_t> last_clear;
  for (int64_t t : h.clears) last_clear = std::max(last_clear.value_or(t), t);
  std::optional<MemoryFigures> m = h.memory;
  if (h.capacity && *h.capacity > 0 && !h.readings.empty()) {
    // In readings: the memory is empty after the last reading read, and fills by one a period.
    m = MemoryFigures{};
    m->size_bytes = *h.capacity;
    m->bytes_per_reading = 1;
    // Uses the whole history, not the window, because the forecast concerns the logger's present
    // state.
    m->period_s = period_at(h, h.readings.back());
    m->at = h.readings.front();
    for (const auto& r : h.readouts) m->at = std::max(m->at, r.last_t);
  }
  // A clear since empties the memory again.
  if (m && last_clear && *last_clear > m->at) {
    m->at = *last_clear;
    m->written_bytes = m->read_bytes = 0;
  }
  if (m) c.wrap_at = memory_wrap_at(*m);
  return c;
}

}  // namespace qlx::store
