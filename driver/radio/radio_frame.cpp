#include "driver/radio/radio_frame.h"

#include <cstring>

#include "common/core/clock.h"
#include "common/core/crc16.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/radio/hello.h"

namespace qlx {

int radio_frame_build(uint8_t* out, uint8_t net, uint32_t dest, uint8_t seq, uint32_t src,
                      uint8_t command, const uint8_t* data, int d) {
  out[0] = uint8_t(d + 11);
  out[1] = net;
  out[2] = uint8_t(dest >> 16);
  out[3] = uint8_t(dest >> 8);
  out[4] = uint8_t(dest);
  out[5] = seq;
  out[6] = uint8_t(src >> 16);
  out[7] = uint8_t(src >> 8);
  out[8] = uint8_t(src);
  out[9] = command;
  if (d > 0) std::memcpy(out + 10, data, size_t(d));
  uint16_t crc = crc16_cms(out + 1, size_t(d) + 9);
  out[10 + d] = uint8_t(crc >> 8);
  out[11 + d] = uint8_t(crc);
  return d + 12;
}

int device_request(int slot, uint8_t command, const uint8_t* data, int d, bool wake) {
  Interface& itf = iface(slot);
  itf.seq = seq_next(itf.seq);
  // Longer data still go to the link, which reports the frame as too long and sends nothing.
  uint8_t frame[256 + 12];
  if (d < 0) d = 0;
  if (d > 256) d = 256;
  int n = radio_frame_build(frame, itf.net, itf.target_serial & 0xFFFFFF, itf.seq,
                            itf.dongle_serial.load() & 0xFFFFFF, command, data, d);
  return link_send(slot, wake ? LINK_WAKE_RADIO : LINK_SEND_RADIO, frame, n, false);
}

uint8_t seq_skip(int slot) {
  Interface& itf = iface(slot);
  itf.seq = seq_next(itf.seq);
  return itf.seq;
}

uint8_t last_seq(int slot) {
  return iface(slot).seq;
}

ReplyArea& reply_area() {
  static ReplyArea area;
  return area;
}

int wait_reply(uint8_t type, uint8_t command, uint8_t seq, int wait_ms) {
  uint64_t deadline = tick_ms() + uint64_t(wait_ms < 0 ? 0 : wait_ms);
  ReplyArea& area = reply_area();
  area.len = 0;
  uint8_t msg[LINK_MESSAGE_MAX + 56];
  for (;;) {
    int n = rx_take(msg, deadline);
    if (n == RES_CANCELED) return RES_CANCELED;
    if (n <= 0) return RES_TIMEOUT;
    if (msg[0] != type) continue;
    if (type == LINK_RADIO_RX) {
      // A radio frame needs at least its header and CRC inside the message.
      if (n < 12 || msg[1] + 2 > n) continue;
      uint8_t c = msg[10];
      if (c == DEV_HELLO_STATUS || c == DEV_HELLO_TEXT) {
        hello_from_driver(msg, n);
        continue;
      }
      if (c != command || msg[6] != seq) continue;
    }
    if (n > REPLY_MAX) return RES_PROTOCOL;
    std::memcpy(area.msg, msg, size_t(n));
    area.len = n;
    return RES_OK;
  }
}

int device_exchange(int slot, uint8_t command, const uint8_t* data, int d, uint8_t reply,
                    int wait_ms) {
  if (device_request(slot, command, data, d) != 1) return RES_TIMEOUT;
  return wait_reply(LINK_RADIO_RX, reply, last_seq(slot), wait_ms);
}

}  // namespace qlx
