#pragma once
// How complete a logger's readings are: the readings its settings promised over a span, the
// readings stored, and each missing interval with its cause where the history tells it. Pure
// computation over what the store knows, so that any history can be tried on it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/memory_wrap.h"

namespace qlx::store {

enum class GapCause {
  Cleared,  // the logger's memory was cleared in between
  Damaged,  // a record there could not be decoded
  Partial,  // the read-out that held the readings before ended early
  Wrapped,  // the memory was overwritten before it was read
  Silent,   // nothing in the history explains it
};
const char* gap_cause_name(GapCause c);

struct PeriodChange {
  int64_t t = 0;  // from this time on
  int64_t period_s = 0;
};
struct ReadoutSpan {
  int64_t first_t = 0, last_t = 0;  // the readings it brought
  int complete = -1;                // 1 complete, 0 partial, -1 unknown
};
struct History {
  std::vector<int64_t> readings;  // distinct reading times
  std::vector<PeriodChange> periods;
  std::vector<int64_t> clears;   // memory clears
  std::vector<int64_t> damaged;  // damaged records
  std::vector<ReadoutSpan> readouts;
  int64_t fallback_period_s = 0;        // the usual spacing, where no period change is known
  std::optional<int64_t> capacity;      // readings the memory holds, given by the user
  std::optional<MemoryFigures> memory;  // as the store knows it; `capacity` overrides it
};

struct MissingInterval {
  int64_t after = 0, before = 0;  // the stored readings around it
  int64_t missing = 0;
  GapCause cause = GapCause::Silent;
};
struct Completeness {
  int64_t promised = 0, stored = 0;
  std::vector<MissingInterval> missing;
  // stored / promised in percent; nothing without a reading.
  std::optional<double> percent;
  // When unread readings begin to be overwritten: from the store's memory figures, or with a
  // given capacity from the last reading read (or the clear after it) at the period now in
  // force; nothing where neither is known.
  std::optional<int64_t> wrap_at;
};

// Over readings with from <= t < to (either bound may be left open).
Completeness completeness(History h, std::optional<int64_t> from, std::optional<int64_t> to);

}  // namespace qlx::store
