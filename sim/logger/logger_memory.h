#pragma once
// A logger's data memory: a ring of fixed size that the recording stream is written into.
// Addresses count every byte written since the last clear, so they keep growing past the
// memory size once it wraps; only the newest `size` bytes are still stored.
#include <cstdint>
#include <vector>

namespace qlx::sim {

class LoggerMemory {
 public:
  explicit LoggerMemory(uint32_t size = 65536) : ring_(size, 0xFF) {}

  uint32_t size() const { return uint32_t(ring_.size()); }
  // The fill position: end of the recorded data.
  uint32_t fill() const { return fill_; }
  // Address of the oldest byte still stored.
  uint32_t oldest() const { return fill_ > size() ? fill_ - size() : 0; }
  bool wrapped() const { return fill_ > size(); }
  uint32_t read_pos() const { return read_pos_; }
  void set_read_pos(uint32_t a) { read_pos_ = a; }
  // True when `overwrite` is off and the memory is full.
  bool full(bool overwrite) const { return !overwrite && fill_ >= size(); }

  // Appends recorded bytes; without overwrite, what does not fit is dropped. Returns the
  // number stored.
  uint32_t append(const uint8_t* p, uint32_t n, bool overwrite);
  // Bytes at [addr, addr+n): stored bytes as recorded, 0xFF for addresses that were
  // overwritten or lie beyond the fill position.
  std::vector<uint8_t> read(uint32_t addr, uint32_t n) const;
  // Everything still stored, oldest first.
  std::vector<uint8_t> stored() const { return read(oldest(), fill_ - oldest()); }
  void clear();

 private:
  std::vector<uint8_t> ring_;
  uint32_t fill_ = 0;
  uint32_t read_pos_ = 0;
};

}  // namespace qlx::sim
