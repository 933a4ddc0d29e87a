/*
 * Builds framed byte streams and feeds them one byte at a time to a LinkReceiver, gathering the
 * messages its callback hands out. Every stream gets a fresh receiver, so no sync state or error
 * count carries over. Noise, a damaged frame or a false sync ahead of a good frame must not cost
 * that frame.
 */
#include "driver/link/link_receiver.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/core/crc16.h"

namespace qlx {
namespace {

// The length counts the bytes after itself, so an empty payload gives 5. The CRC covers type and
// payload only and goes high byte first; with crc false it is 0, which the receiver accepts
// unchecked.
std::vector<uint8_t> frame(uint8_t type, std::vector<uint8_t> payload, bool crc = true) {
  std::vector<uint8_t> f = {uint8_t(payload.size() + 5), 0xC2, 0x55, type};
  f.insert(f.end(), payload.begin(), payload.end());
  uint16_t c = crc ? crc16_cms(f.data() + 3, payload.size() + 1) : 0;
  f.push_back(uint8_t(c >> 8));
  f.push_back(uint8_t(c));
  return f;
}

struct Got {
  std::vector<std::vector<uint8_t>> msgs;
};

Got feed_all(LinkReceiver& r, const std::vector<uint8_t>& bytes, uint32_t stamp = 0x01020304) {
  Got g;
  for (uint8_t b : bytes)
    r.feed(b, stamp, 5, [&](const uint8_t* m, int n) { g.msgs.emplace_back(m, m + n); });
  return g;
}

TEST(LinkReceiver, MessageCarriesStampAndSlot) {
  LinkReceiver r;
  Got g = feed_all(r, frame('l', {0x00, 0x11}));
  ASSERT_EQ(g.msgs.size(), 1u);
  // The CRC is gone; the stamp follows high byte first, then the slot.
  EXPECT_EQ(g.msgs[0], (std::vector<uint8_t>{'l', 0x00, 0x11, 1, 2, 3, 4, 5}));
}

TEST(LinkReceiver, StreamsWithNoiseDamageAndUncheckedFrames) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t messages;
    uint32_t crc_errors;
  };
  auto good = frame('j', std::vector<uint8_t>(128, 0x50));
  auto damaged = frame('m', {3, 0, 0xF0, 1, 0x32});
  // Turns the payload's 0xF0 into 0xF1: length and sync stay right, so only the CRC can catch it.
  damaged[6] ^= 0x01;
  std::vector<uint8_t> noise_then_good = {0xC2, 0x55, 0x04, 0xFF, 0x00};
  noise_then_good.insert(noise_then_good.end(), good.begin(), good.end());
  std::vector<uint8_t> damaged_then_good = damaged;
  damaged_then_good.insert(damaged_then_good.end(), good.begin(), good.end());
  // A length and 0xC2, but no 0x55 after them.
  std::vector<uint8_t> false_sync = {0x07, 0xC2, 0x00};
  false_sync.insert(false_sync.end(), good.begin(), good.end());
  const Case cases[] = {
      {"good", good, 1, 0},
      {"crc_zero_unchecked", frame('l', {9}, false), 1, 0},
      {"noise_before", noise_then_good, 1, 0},
      {"damaged_dropped_then_resync", damaged_then_good, 1, 1},
      {"false_sync", false_sync, 1, 0},
      {"smallest_frame", frame('l', {}), 1, 0},
  };
  for (const auto& c : cases) {
    LinkReceiver r;
    Got g = feed_all(r, c.bytes);
    EXPECT_EQ(g.msgs.size(), c.messages) << c.name;
    EXPECT_EQ(r.crc_errors(), c.crc_errors) << c.name;
  }
}

}  // namespace
}  // namespace qlx
