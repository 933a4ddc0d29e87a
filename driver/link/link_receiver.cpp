/*
 * Reassembles framed messages byte by byte: a length L from 5 to 191, two sync bytes, then the
 * rest up to index L, ending in a two-byte CRC.
 */
#include "driver/link/link_receiver.h"

#include <cstdio>

#include "common/core/crc16.h"

namespace qlx {

void LinkReceiver::feed(uint8_t byte, uint32_t now_stamp, uint8_t slot, const Sink& sink) {
  int c = count_;
  if (c == 0) {
    if (byte >= 5 && byte <= 191) {
      buf_[0] = byte;
      count_ = 1;
    }
    return;
  }
  if (c == 1) {
    count_ = byte == 0xC2 ? 2 : 0;
    return;
  }
  if (c == 2) {
    if (byte == 0x55) {
      count_ = 3;
      stamp_ = now_stamp;
    } else {
      count_ = 0;
    }
    return;
  }
  if (c >= 192) {
    count_ = 0;
    return;
  }
  buf_[c] = byte;
  count_ = c + 1;
  int L = buf_[0];
  if (c != L) return;
  count_ = 0;
  uint16_t got = uint16_t((buf_[L - 1] << 8) | buf_[L]);
  if (got != 0 && got != crc16_cms(buf_ + 3, size_t(L - 4))) {
    ++crc_errors_;
    // The console's error stream: standard output carries the report lines of qlx_netd --stdio.
    std::fputs("*** CRC: NICHT OK ***\n", stderr);
    return;
  }
  // The stamp overwrites the CRC and runs on behind it: for L = 5, body at 3, stamp at 4 to 7,
  // slot at 8, 6 bytes to the sink.
  buf_[L - 1] = uint8_t(stamp_ >> 24);
  buf_[L] = uint8_t(stamp_ >> 16);
  buf_[L + 1] = uint8_t(stamp_ >> 8);
  buf_[L + 2] = uint8_t(stamp_);
  buf_[L + 3] = slot;
  sink(buf_ + 3, L + 1);
}

}  // namespace qlx
