/*
 * Builds request frames, hands them to the link and matches the replies that come back.
 * device_request numbers each request, and wait_for takes messages from the receive queue until
 * one fits the command and a sent number, passing beacons to the device list on the way. The match
 * lands in the one shared reply area, which the next wait clears, so callers must use or copy a
 * reply before they wait again. device_exchange asks once; device_call repeats the request and may
 * try several dongles.
 */
#include "driver/radio/radio_frame.h"

#include <algorithm>
#include <cstring>

#include "common/core/clock.h"
#include "common/core/crc16.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"
#include "driver/radio/hello.h"

namespace qlx {

int radio_frame_build(uint8_t* out, uint8_t net, uint32_t dest, uint8_t seq, uint32_t src,
                      uint8_t command, const uint8_t* data, int d) {
  // The length byte does not count itself: one data byte gives 12, with the CRC in bytes 11 and 12
  // and 13 bytes in all.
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
  // The CRC starts at the net and leaves out the length byte: 9 header bytes plus the data.
  uint16_t crc = crc16_cms(out + 1, size_t(d) + 9);
  out[10 + d] = uint8_t(crc >> 8);
  out[11 + d] = uint8_t(crc);
  return d + 12;
}

int device_request(int slot, uint8_t command, const uint8_t* data, int d, bool wake) {
  Interface& itf = iface(slot);
  // The number advances before sending, so last_seq names the request just made, and a refused
  // request uses up a number too.
  itf.seq = seq_next(itf.seq);
  // Longer data still go to the link, which reports the frame as too long and sends nothing.
  uint8_t frame[256 + 12];
  if (d < 0) d = 0;
  // The frame buffer holds 256 data bytes and 12 more, so this bound keeps the builder inside it.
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

namespace {

// The attempt a radio reply (got bytes) answers, -1 for none: its sequence number, and the
// slot that received it where the attempt names one.
int attempt_of(const uint8_t* msg, int got, const Attempts& sent) {
  int rlen = msg[1];
  // The slot is the last of the bytes behind the frame. A message too short to hold it gives -1,
  // which fits only attempts that name no slot.
  int via = got > rlen + 8 ? msg[rlen + 8] : -1;
  for (int i = 0; i < sent.n; ++i)
    if (sent.seqs[i] == msg[6] && (sent.slots[i] < 0 || sent.slots[i] == via)) return i;
  return -1;
}

// A radio reply matches with `command` and one of the attempts; any other type matches with
// its first message.
int wait_for(uint8_t type, uint8_t command, const Attempts& sent, int wait_ms, int* which) {
  // The deadline is fixed once, so messages that are skipped do not lengthen the wait.
  uint64_t deadline = tick_ms() + uint64_t(wait_ms < 0 ? 0 : wait_ms);
  ReplyArea& area = reply_area();
  area.len = 0;
  uint8_t msg[LINK_MESSAGE_MAX + 56];
  for (;;) {
    int got = rx_take(msg, deadline);
    if (got == RES_CANCELED) return RES_CANCELED;
    if (got <= 0) return RES_TIMEOUT;
    if (msg[0] != type) continue;
    if (type == LINK_RADIO_RX) {
      // A radio frame needs at least its header and CRC inside the message.
      if (got < 12 || msg[1] + 2 > got) continue;
      uint8_t c = msg[10];
      if (c == DEV_HELLO_STATUS || c == DEV_HELLO_TEXT) {
        // Beacons can arrive in the middle of an exchange; they are listed here and the wait goes
        // on.
        hello_from_driver(msg, got);
        continue;
      }
      if (c != command) continue;
      int i = attempt_of(msg, got, sent);
      if (i < 0) continue;
      if (which) *which = i;
    }
    // A match that is too long ends the wait with the area still marked empty.
    if (got > REPLY_MAX) return RES_PROTOCOL;
    std::memcpy(area.msg, msg, size_t(got));
    area.len = got;
    return RES_OK;
  }
}

}  // namespace

int wait_reply(uint8_t type, uint8_t command, uint8_t seq, int wait_ms) {
  Attempts one;
  one.add(seq);
  return wait_for(type, command, one, wait_ms, nullptr);
}

int wait_reply_any(uint8_t command, const Attempts& sent, int wait_ms, int* which) {
  return wait_for(LINK_RADIO_RX, command, sent, wait_ms, which);
}

int device_exchange(int slot, uint8_t command, const uint8_t* data, int d, uint8_t reply,
                    int wait_ms) {
  if (device_request(slot, command, data, d) != 1) return RES_TIMEOUT;
  Attempts one;
  // The slot is named, so the same reply picked up by another dongle does not count.
  one.add(last_seq(slot), slot);
  return wait_reply_any(reply, one, wait_ms);
}

int device_call(int slot, uint8_t command, const uint8_t* data, int d, uint8_t reply, int limit_ms,
                int first_wait_ms) {
  DriverState& ds = driver_state();
  int count = ds.interface_count.load();
  bool roam = ds.target_unheard.load() && count > 1;
  uint64_t deadline = tick_ms() + uint64_t(limit_ms < 0 ? 0 : limit_ms);
  Attempts sent;
  int wait = first_wait_ms;
  int refused = 0;  // in a row
  for (int k = 0;; ++k) {
    // With three interfaces and slot 2 the attempts go out on 2, 0, 1, 2. k also advances after a
    // refusal, so the next turn takes the next dongle.
    int s = roam ? (slot + k) % count : slot;
    if (device_request(s, command, data, d) == 1) {
      sent.add(last_seq(s), s);
      refused = 0;
    } else if (!roam || ++refused >= count) {
      return RES_TIMEOUT;
    } else {
      continue;  // that dongle is out of order; the next may hear the device
    }
    uint64_t now = tick_ms();
    // The last wait is cut at the deadline: a limit of 1200 ms with the usual repeat time gives
    // waits of about 500, 500 and 200 ms.
    uint64_t until = std::min(deadline, now + uint64_t(wait < 0 ? 0 : wait));
    int which = -1;
    int r = wait_reply_any(reply, sent, int(until > now ? until - now : 0), &which);
    if (r == RES_OK && roam && which >= 0) {
      // The dongle that got the answer becomes the selected one, and clearing the flag keeps later
      // calls on it.
      int via = sent.slots[which];
      ds.selected.store(via);
      ds.target_unheard.store(false);
      report_printf("$I Logger answers on Interface %d/%d", via, count);
    }
    // Only a wait that ran out leads to another attempt; a cancel or an oversized reply ends the
    // call at once.
    if (r != RES_TIMEOUT || tick_ms() >= deadline || sent.n >= REPEAT_MAX) return r;
    wait = REPEAT_MS;
  }
}

}  // namespace qlx
