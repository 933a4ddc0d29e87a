#pragma once
// The battery's used capacity as the logger keeps it: 128 bits in gsm_etal.batbits, one bit
// cleared for each 0.8 % used.
#include <cstdint>

namespace qlx {

// The used capacity in percent shown for the bits (0 ... 99).
int batbits_percent(const uint32_t batbits[16]);
// The bits for a used capacity of p percent (0 ... 100).
void batbits_from_percent(uint32_t batbits[16], int p);

}  // namespace qlx
