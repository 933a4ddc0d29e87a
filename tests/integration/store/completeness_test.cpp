// Simulated histories: each missing interval and its cause, and the figures around them.
#include "store/completeness.h"

#include <gtest/gtest.h>

#include "store/memory_wrap.h"

using namespace qlx::store;

namespace {

constexpr int64_t P = 60;
constexpr int64_t T0 = 1'800'000'000;

std::vector<int64_t> every(int64_t from, int64_t to, int64_t p = P) {
  std::vector<int64_t> v;
  for (int64_t t = from; t < to; t += p) v.push_back(t);
  return v;
}

void add(std::vector<int64_t>& to, const std::vector<int64_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

struct Case {
  const char* name;
  History h;
  struct Want {
    int64_t after, before, missing;
    GapCause cause;
  };
  std::vector<Want> want;
};

std::vector<Case> cases() {
  std::vector<Case> cs;
  {  // Read 0..99, then the next full read-out starts at 150: 50 readings overwritten.
    Case c{"wrapped", {}, {{T0 + 99 * P, T0 + 150 * P, 50, GapCause::Wrapped}}};
    add(c.h.readings, every(T0, T0 + 100 * P));
    add(c.h.readings, every(T0 + 150 * P, T0 + 200 * P));
    c.h.readouts = {{T0, T0 + 99 * P, 1}, {T0 + 150 * P, T0 + 199 * P, 1}};
    c.h.periods = {{T0, P}};
    cs.push_back(c);
  }
  {  // Cleared at 120 without a read-out in between; logging resumes at 130.
    Case c{"cleared", {}, {{T0 + 99 * P, T0 + 130 * P, 30, GapCause::Cleared}}};
    add(c.h.readings, every(T0, T0 + 100 * P));
    add(c.h.readings, every(T0 + 130 * P, T0 + 140 * P));
    c.h.readouts = {{T0, T0 + 99 * P, 1}, {T0 + 130 * P, T0 + 139 * P, 1}};
    c.h.clears = {T0 + 120 * P};
    cs.push_back(c);
  }
  {  // A damaged record inside one read-out swallows 5 readings.
    Case c{"damaged", {}, {{T0 + 9 * P, T0 + 15 * P, 5, GapCause::Damaged}}};
    add(c.h.readings, every(T0, T0 + 10 * P));
    add(c.h.readings, every(T0 + 15 * P, T0 + 20 * P));
    c.h.readouts = {{T0, T0 + 19 * P, 1}};
    c.h.damaged = {T0 + 12 * P};
    cs.push_back(c);
  }
  {  // A read-out broke off at 9; the next read-out began only at 20.
    Case c{"partial", {}, {{T0 + 9 * P, T0 + 20 * P, 10, GapCause::Partial}}};
    add(c.h.readings, every(T0, T0 + 10 * P));
    add(c.h.readings, every(T0 + 20 * P, T0 + 30 * P));
    c.h.readouts = {{T0, T0 + 9 * P, 0}, {T0 + 20 * P, T0 + 29 * P, 1}};
    cs.push_back(c);
  }
  {  // Within one complete read-out nothing explains the hole: the logger was silent.
    Case c{"silent", {}, {{T0 + 4 * P, T0 + 8 * P, 3, GapCause::Silent}}};
    add(c.h.readings, every(T0, T0 + 5 * P));
    add(c.h.readings, every(T0 + 8 * P, T0 + 10 * P));
    c.h.readouts = {{T0, T0 + 9 * P, 1}};
    cs.push_back(c);
  }
  {  // The period changed from 60 to 300 s: the wider spacing is no gap.
    Case c{"period change", {}, {}};
    add(c.h.readings, every(T0, T0 + 10 * P));
    add(c.h.readings, every(T0 + 10 * P, T0 + 10 * P + 10 * 300, 300));
    c.h.readouts = {{T0, T0 + 10 * P + 9 * 300, 1}};
    c.h.periods = {{T0, P}, {T0 + 10 * P, 300}};
    cs.push_back(c);
  }
  {  // All four in one history, in order.
    Case c{"all four",
           {},
           {{T0 + 9 * P, T0 + 15 * P, 5, GapCause::Damaged},
            {T0 + 19 * P, T0 + 40 * P, 20, GapCause::Partial},
            {T0 + 49 * P, T0 + 80 * P, 30, GapCause::Wrapped},
            {T0 + 89 * P, T0 + 100 * P, 10, GapCause::Cleared}}};
    add(c.h.readings, every(T0, T0 + 10 * P));
    add(c.h.readings, every(T0 + 15 * P, T0 + 20 * P));
    add(c.h.readings, every(T0 + 40 * P, T0 + 50 * P));
    add(c.h.readings, every(T0 + 80 * P, T0 + 90 * P));
    add(c.h.readings, every(T0 + 100 * P, T0 + 110 * P));
    c.h.readouts = {{T0, T0 + 19 * P, 0},
                    {T0 + 40 * P, T0 + 49 * P, 1},
                    {T0 + 80 * P, T0 + 89 * P, 1},
                    {T0 + 100 * P, T0 + 109 * P, 1}};
    c.h.damaged = {T0 + 12 * P};
    c.h.clears = {T0 + 95 * P};
    c.h.periods = {{T0, P}};
    cs.push_back(c);
  }
  return cs;
}

TEST(Completeness, IntervalsAndCauses) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    History h = c.h;
    h.fallback_period_s = P;  // the usual spacing, where no period line is known
    Completeness r = completeness(h, {}, {});
    ASSERT_EQ(r.missing.size(), c.want.size());
    int64_t missing = 0;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(r.missing[i].after, c.want[i].after) << i;
      EXPECT_EQ(r.missing[i].before, c.want[i].before) << i;
      EXPECT_EQ(r.missing[i].missing, c.want[i].missing) << i;
      EXPECT_EQ(gap_cause_name(r.missing[i].cause), gap_cause_name(c.want[i].cause)) << i;
      missing += c.want[i].missing;
    }
    EXPECT_EQ(r.stored, int64_t(c.h.readings.size()));
    EXPECT_EQ(r.promised, r.stored + missing);
    EXPECT_FALSE(r.wrap_at);  // no capacity known
  }
}

TEST(Completeness, SpanAndWrapDate) {
  History h;
  h.readings = every(T0, T0 + 100 * P);
  h.readings.erase(h.readings.begin() + 50, h.readings.begin() + 60);
  h.readouts = {{T0, T0 + 99 * P, 1}};
  h.fallback_period_s = P;
  // The span ends before the hole: nothing missing, all promised stored.
  Completeness before = completeness(h, {}, T0 + 50 * P);
  EXPECT_TRUE(before.missing.empty());
  EXPECT_EQ(before.promised, 50);
  ASSERT_TRUE(before.percent);
  EXPECT_DOUBLE_EQ(*before.percent, 100.0);
  Completeness all = completeness(h, T0, {});
  EXPECT_EQ(all.promised, 100);
  EXPECT_DOUBLE_EQ(*all.percent, 90.0);
  // 1000 readings after the last one read, at 60 s.
  h.capacity = 1000;
  EXPECT_EQ(completeness(h, {}, {}).wrap_at, T0 + 99 * P + 1000 * P);
  h.clears = {T0 + 200 * P};
  EXPECT_EQ(completeness(h, {}, {}).wrap_at, T0 + 200 * P + 1000 * P);
}

}  // namespace

namespace {

// The forecast from memory figures: a 10 000-byte memory, 15 bytes a reading every 60 s
// (4 s a byte).
TEST(MemoryWrap, DateAndReadingsLost) {
  MemoryFigures base;
  base.size_bytes = 10000;
  base.at = T0;
  base.bytes_per_reading = 15;
  base.period_s = 60;
  struct Row {
    const char* what;
    int64_t written, read;
    double measured_rate;
    std::optional<int64_t> wrap;
    int64_t lost_by_next;  // with the next collection at T0 + 1 day
  } rows[] = {
      {"empty after a read-out", 5000, 5000, 0, T0 + 40000, 774},
      {"half unread", 5000, 0, 0, T0 + 20000, 1107},
      // Positions past the size: the ring has gone round, only the unread part counts.
      {"wrapped, read to the end", 25000, 25000, 0, T0 + 40000, 774},
      {"overrun already", 12000, 0, 0, T0 - 8000, 1574},
      // A measured rate (PC time) wins over bytes per reading and period.
      {"measured rate", 0, 0, 1.0, T0 + 10000, 5094},
      {"nothing fills it", 0, 0, -1, std::nullopt, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MemoryFigures m = base;
    m.written_bytes = r.written;
    m.read_bytes = r.read;
    if (r.measured_rate > 0) m.fill_bytes_per_s = r.measured_rate;
    if (r.measured_rate < 0) m.bytes_per_reading = 0;
    EXPECT_EQ(memory_wrap_at(m), r.wrap);
    EXPECT_EQ(readings_lost_by(m, T0 + 86400), r.lost_by_next);
    auto w = wrap_warning(m, T0 + 86400, "00A101");
    ASSERT_EQ(w.has_value(), r.lost_by_next > 0);
    if (w) {
      EXPECT_EQ(w->readings_at_risk, r.lost_by_next);
    }
  }
  // Before the wrap nothing is lost, and no warning is given.
  EXPECT_EQ(readings_lost_by(base, T0 + 39000), 0);
  EXPECT_FALSE(wrap_warning(base, T0 + 39000, "00A101"));
}

TEST(MemoryWrap, FillRateAndCadence) {
  // Only a read-out that continues the one before measures the rate.
  EXPECT_DOUBLE_EQ(fill_rate_between(1000, T0, 1000, 4600, T0 + 3600), 1.0);
  EXPECT_EQ(fill_rate_between(1000, T0, 0, 4600, T0 + 3600), 0);    // a full read-out
  EXPECT_EQ(fill_rate_between(1000, T0, 1000, 900, T0 + 3600), 0);  // cleared
  EXPECT_EQ(fill_rate_between(1000, T0, 1000, 4600, T0), 0);        // no time between
  struct Row {
    std::vector<int64_t> times;
    std::optional<int64_t> cadence;
  } rows[] = {
      {{}, std::nullopt},
      {{T0}, std::nullopt},
      // A retry a minute later is the same collection.
      {{T0, T0 + 60}, std::nullopt},
      {{T0 + 86400, T0, T0 + 60}, 86400},
      // The upper median: one long pause counts, a single quick one does not.
      {{T0, T0 + 3600, T0 + 7200, T0 + 7200 + 86400}, 3600},
      {{T0, T0 + 3600, T0 + 3600 + 86400}, 86400},
      // Only the last six collections: the old hourly rhythm is forgotten.
      {{T0, T0 + 3600, T0 + 7200, T0 + 10800, T0 + 10800 + 86400, T0 + 10800 + 2 * 86400,
        T0 + 10800 + 3 * 86400, T0 + 10800 + 4 * 86400, T0 + 10800 + 5 * 86400},
       86400},
  };
  for (const Row& r : rows) EXPECT_EQ(collection_cadence(r.times), r.cadence);
}

// The store's figures give the wrap date without a capacity; a clear since empties the memory.
TEST(Completeness, WrapDateFromMemoryFigures) {
  History h;
  h.readings = every(T0, T0 + 10 * P);
  h.readouts = {{T0, T0 + 9 * P, 1}};
  h.fallback_period_s = P;
  h.memory = MemoryFigures{};
  h.memory->size_bytes = 6000;
  h.memory->written_bytes = h.memory->read_bytes = 2000;
  h.memory->at = T0 + 10 * P;
  h.memory->fill_bytes_per_s = 2;
  EXPECT_EQ(completeness(h, {}, {}).wrap_at, T0 + 10 * P + 3000);
  h.clears = {T0 + 20 * P};
  EXPECT_EQ(completeness(h, {}, {}).wrap_at, T0 + 20 * P + 3000);
  // A given capacity overrides the figures.
  h.clears.clear();
  h.capacity = 100;
  EXPECT_EQ(completeness(h, {}, {}).wrap_at, T0 + 9 * P + 100 * P);
}

}  // namespace
