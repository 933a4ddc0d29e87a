#pragma once
// The 16-bit CRC of the dongle link and the radio frames: polynomial 0x8005, initial 0xFFFF,
// most significant bit first, no reflection, no final XOR ("123456789" gives 0xAEE7).
#include <cstddef>
#include <cstdint>

namespace qlx {

uint16_t crc16_cms(const uint8_t* data, size_t len, uint16_t crc = 0xFFFF);

}  // namespace qlx
