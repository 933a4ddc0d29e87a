#pragma once
// The receive state machine of one dongle slot: bytes in, complete checked messages out.
#include <atomic>
#include <cstdint>
#include <functional>

namespace qlx {

class LinkReceiver {
 public:
  // Called with a finished message: type, payload, 4-byte stamp, slot (len = L + 1 bytes).
  using Sink = std::function<void(const uint8_t* msg, int len)>;

  void reset() { count_ = 0; }
  // stamp: ms since start_tick, taken when the second sync byte arrives.
  void feed(uint8_t byte, uint32_t now_stamp, uint8_t slot, const Sink& sink);
  uint32_t crc_errors() const { return crc_errors_; }

 private:
  int count_ = 0;
  uint32_t stamp_ = 0;
  std::atomic<uint32_t> crc_errors_{0};  // read by other threads
  uint8_t buf_[200] = {0, 0xC2, 0x55};
};

}  // namespace qlx
