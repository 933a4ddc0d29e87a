/*
 * Maps stream addresses onto the ring by taking them modulo its size, for appending and reading
 * alike.
 */
#include "sim/logger/logger_memory.h"

#include <algorithm>

namespace qlx::sim {

uint32_t LoggerMemory::append(const uint8_t* p, uint32_t n, bool overwrite) {
  // Without overwrite, appending 30 bytes at fill 90 of 100 stores 10; at or past 100 it stores
  // none.
  if (!overwrite) n = std::min(n, fill_ < size() ? size() - fill_ : 0);
  for (uint32_t i = 0; i < n; ++i) ring_[(fill_ + i) % size()] = p[i];
  fill_ += n;
  return n;
}

std::vector<uint8_t> LoggerMemory::read(uint32_t addr, uint32_t n) const {
  std::vector<uint8_t> out(n, 0xFF);
  uint32_t lo = oldest();
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t a = uint64_t(addr) + i;
    if (a >= lo && a < fill_) out[i] = ring_[a % size()];
  }
  return out;
}

void LoggerMemory::clear() {
  std::fill(ring_.begin(), ring_.end(), 0xFF);
  fill_ = 0;
  read_pos_ = 0;
}

}  // namespace qlx::sim
