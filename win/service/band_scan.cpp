/*
 * Reduces the 128 levels of one band scan to an average and an overload flag.
 */
#include "win/service/band_scan.h"

namespace qlx {

unsigned band_average(const uint8_t* s) {
  unsigned sum = 0;
  for (int i = 0; i < BAND_SAMPLES; ++i) sum += s[i];
  int mean = int(sum / BAND_SAMPLES);
  // Counting the mean once keeps the divisor above zero: with half the samples at 0 and half at
  // 255, none is near 127 and the result is 127.
  unsigned total = unsigned(mean), count = 1;
  for (int i = 0; i < BAND_SAMPLES; ++i) {
    if (int(s[i]) > mean - 5 && int(s[i]) < mean + 5) {
      total += s[i];
      ++count;
    }
  }
  return total / count;
}

bool band_overload(const uint8_t* s) {
  for (int i = 0; i < BAND_SAMPLES; ++i)
    if (s[i] == 255) return true;
  return false;
}

}  // namespace qlx
