#include "store/memory_wrap.h"

#include <algorithm>
#include <cmath>

#include "store/store_queries.h"

namespace qlx::store {

namespace {

// Read-outs this close together (a retry, two sites hearing the logger) are one collection.
constexpr int64_t ONE_COLLECTION_S = 300;
// The collections the cadence is taken over: recent enough to follow a changed timer.
constexpr size_t CADENCE_COLLECTIONS = 6;

}  // namespace

double fill_rate(const MemoryFigures& m) {
  if (m.fill_bytes_per_s > 0) return m.fill_bytes_per_s;
  if (m.bytes_per_reading > 0 && m.period_s > 0) return m.bytes_per_reading / double(m.period_s);
  return 0;
}

std::optional<int64_t> memory_wrap_at(const MemoryFigures& m) {
  if (m.size_bytes <= 0 || fill_rate(m) <= 0) return std::nullopt;
  int64_t unread = std::max<int64_t>(0, m.written_bytes - m.read_bytes);
  double room = double(m.size_bytes - unread);
  // By period and bytes per reading in that order, so that whole figures give whole seconds.
  double seconds = m.fill_bytes_per_s > 0 ? room / m.fill_bytes_per_s
                                          : room * double(m.period_s) / m.bytes_per_reading;
  return m.at + int64_t(std::floor(seconds));
}

int64_t readings_lost_by(const MemoryFigures& m, int64_t t) {
  std::optional<int64_t> wrap = memory_wrap_at(m);
  if (!wrap || t <= *wrap) return 0;
  double dt = double(t - *wrap), readings = 0;
  if (m.fill_bytes_per_s <= 0) {
    readings = dt / double(m.period_s);  // one reading a period overwrites one
  } else {
    double per_reading = m.bytes_per_reading > 0 ? m.bytes_per_reading
                         : m.period_s > 0        ? m.fill_bytes_per_s * double(m.period_s)
                                                 : 0;
    if (per_reading <= 0) return 0;
    readings = dt * m.fill_bytes_per_s / per_reading;
  }
  return std::max<int64_t>(1, int64_t(std::ceil(readings)));
}

double fill_rate_between(int64_t end_before, int64_t t_before, int64_t start_after,
                         int64_t end_after, int64_t t_after) {
  if (t_after <= t_before || start_after != end_before || end_after <= end_before) return 0;
  return double(end_after - end_before) / double(t_after - t_before);
}

std::optional<int64_t> collection_cadence(std::vector<int64_t> times) {
  std::sort(times.begin(), times.end());
  std::vector<int64_t> collections;
  for (int64_t t : times)
    if (collections.empty() || t - collections.back() > ONE_COLLECTION_S) collections.push_back(t);
  if (collections.size() < 2) return std::nullopt;
  size_t from =
      collections.size() > CADENCE_COLLECTIONS ? collections.size() - CADENCE_COLLECTIONS : 0;
  std::vector<int64_t> spacing;
  for (size_t i = from + 1; i < collections.size(); ++i)
    spacing.push_back(collections[i] - collections[i - 1]);
  std::sort(spacing.begin(), spacing.end());
  // The upper median: of two middle spacings the longer, so a warning errs on the safe side.
  return spacing[spacing.size() / 2];
}

std::optional<WrapWarning> wrap_warning(const MemoryFigures& m, int64_t next_collection,
                                        const std::string& serial) {
  std::optional<int64_t> wrap = memory_wrap_at(m);
  int64_t lost = readings_lost_by(m, next_collection);
  if (!wrap || lost <= 0) return std::nullopt;
  WrapWarning w;
  w.at = *wrap;
  w.readings_at_risk = lost;
  w.message = "the memory of logger " + serial + (*wrap <= m.at ? " wrapped " : " wraps ") +
              iso_utc(*wrap) + ", before the next collection (expected " +
              iso_utc(next_collection) + "): about " + std::to_string(lost) + " reading" +
              (lost == 1 ? "" : "s") + " would be overwritten unread; collect it sooner";
  return w;
}

}  // namespace qlx::store
