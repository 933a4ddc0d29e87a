/*
 * Counts set bits down from the top to get the percentage, and clears bits from the bottom to
 * encode one.
 */
#include "common/formats/battery_bits.h"

namespace qlx {

int batbits_percent(const uint32_t batbits[16]) {
  int n = 128;
  int k = 15;
  while (k >= 0 && (batbits[k] & 0xFF) == 0xFF) {
    n -= 8;
    --k;
  }
  if (k >= 0) {
    for (int bit = 7; bit >= 1 && (batbits[k] & (1u << bit)); --bit) --n;
  }
  // All 128 bits cleared would otherwise give 102; 124 gives 99.
  if (n > 124) n = 124;
  return n * 4 / 5;
}

void batbits_from_percent(uint32_t batbits[16], int p) {
  for (int b = 0; b < 128; ++b) {
    uint32_t& byte = batbits[b / 8];
    if (p > b * 4 / 5)
      byte &= ~(1u << (b % 8));
    else
      byte |= 1u << (b % 8);
  }
}

}  // namespace qlx
