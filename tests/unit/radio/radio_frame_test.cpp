// Radio frame layout, sequence numbers and signal values.
#include "driver/radio/radio_frame.h"

#include <gtest/gtest.h>

#include "common/core/crc16.h"

namespace qlx {
namespace {

// Checks a radio frame byte for byte: its length byte 14 leaves itself out, the addresses are
// big-endian, and the CRC skips the length byte.
TEST(RadioFrame, LayoutAndCrc) {
  uint8_t data[3] = {0x08, 0x00, 0x80};
  uint8_t f[20];
  int n = radio_frame_build(f, 0x07, 0x0A0B0C, 42, 0x00F001, 0x78, data, 3);
  ASSERT_EQ(n, 15);
  const uint8_t head[] = {14, 0x07, 0x0A, 0x0B, 0x0C, 42, 0x00, 0xF0, 0x01, 0x78, 0x08, 0x00, 0x80};
  EXPECT_EQ(std::vector<uint8_t>(f, f + 13), std::vector<uint8_t>(head, head + 13));
  uint16_t crc = crc16_cms(f + 1, 12);
  EXPECT_EQ(f[13], crc >> 8);
  EXPECT_EQ(f[14], crc & 0xFF);
}

TEST(RadioFrame, SequenceNumbersAndSignalValues) {
  EXPECT_EQ(seq_next(0), 1);
  EXPECT_EQ(seq_next(98), 99);
  EXPECT_EQ(seq_next(99), 1);
  // The byte is taken as signed and raised by 128, so 0x80 (-128) gives 0.
  EXPECT_EQ(signal_value(0x00), 128);
  EXPECT_EQ(signal_value(0x7F), 255);
  EXPECT_EQ(signal_value(0x80), 0);
}

}  // namespace
}  // namespace qlx
