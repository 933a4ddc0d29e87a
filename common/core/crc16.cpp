/*
 * Runs the CRC a byte at a time through a 256-entry table computed at compile time.
 */
#include "common/core/crc16.h"

#include <array>

namespace qlx {
namespace {

constexpr std::array<uint16_t, 256> make_table() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = uint16_t(i << 8);
    // Entry 1 starts as 0x0100, is 0x8000 after seven shifts and ends as 0x8005.
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x8005) : uint16_t(c << 1);
    t[i] = c;
  }
  return t;
}

constexpr auto kTable = make_table();

}  // namespace

// Passing an earlier result as crc continues it over the next block.
uint16_t crc16_cms(const uint8_t* data, size_t len, uint16_t crc) {
  for (size_t i = 0; i < len; ++i)
    crc = uint16_t((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

}  // namespace qlx
