#pragma once
// When a logger's memory wraps: the memory is a ring, so once the bytes written since the last
// read-out exceed its size the oldest unread readings are overwritten. One forecast for the
// completeness report, collect and watch, from the memory size, the write and read positions
// at a time, and how fast the memory fills.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qlx::store {

struct MemoryFigures {
  int64_t size_bytes = 0;        // the memory's size; 0 unknown
  int64_t written_bytes = 0;     // the write position at `at` (grows past the size once wrapped)
  int64_t read_bytes = 0;        // the read position at `at`: everything before it is read
  int64_t at = 0;                // Unix seconds
  double bytes_per_reading = 0;  // 0 unknown
  int64_t period_s = 0;          // of the set in force; 0 unknown
  // Measured between two contacts (PC time, so also right where the logger's clock is off);
  // 0 unknown, and then bytes per reading over the period stand in.
  double fill_bytes_per_s = 0;
};

// Bytes a second the memory fills with; 0 when nothing tells.
double fill_rate(const MemoryFigures& m);
// The first time an unread byte is overwritten; nothing without size or rate. Before `at`
// when readings were lost already.
std::optional<int64_t> memory_wrap_at(const MemoryFigures& m);
// Readings overwritten unread by time t (0 when the memory has not wrapped by then).
int64_t readings_lost_by(const MemoryFigures& m, int64_t t);

// The fill rate between two write positions, where the second continues the first (its read
// began where the first ended, and no clear reset the positions in between); 0 otherwise.
double fill_rate_between(int64_t end_before, int64_t t_before, int64_t start_after,
                         int64_t end_after, int64_t t_after);

// How far apart a logger's collections lie: the median spacing of its last read-outs (Unix
// seconds, any order); read-outs within a few minutes of each other are one collection.
// Nothing with fewer than two collections.
std::optional<int64_t> collection_cadence(std::vector<int64_t> readout_times);

struct WrapWarning {
  int64_t at = 0;                // when the memory wraps
  int64_t readings_at_risk = 0;  // overwritten before the next collection
  std::string message;
};
// A warning when the collection expected at next_collection comes after the wrap and
// readings would be lost; serial names the logger in the message ("00A101").
std::optional<WrapWarning> wrap_warning(const MemoryFigures& m, int64_t next_collection,
                                        const std::string& serial);

}  // namespace qlx::store
