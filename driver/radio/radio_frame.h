#pragma once
// Requests to devices and the wait for their replies. A request is a radio frame handed to
// the dongle in a link frame of type `o`; the reply comes back as an `h` message holding the
// received radio frame, its signal byte, a dongle byte, the time stamp and the slot.
//
// Radio frame: rlen (= d + 11), net, destination (3, big-endian), sequence number, source
// (3), device command, d data bytes, CRC-16/CMS (2, big-endian) over net..data.
#include <cstdint>

namespace qlx {

constexpr int RADIO_DATA_MAX = 133;  // what fits into one link frame
constexpr int REPLY_MAX = 160;

// Device commands.
enum : uint8_t {
  DEV_IDENTIFY = 0x7A,
  DEV_IDENTIFY_REPLY = 0x76,
  DEV_RELEASE = 0x7D,
  DEV_ACK = 0xFF,
  DEV_ECHO = 0x7F,
  DEV_ECHO_REPLY = 0x7E,
  DEV_READ_FLASH = 0x78,
  DEV_READ_FLASH_REPLY = 0x77,
  DEV_READ_MEMORY = 0x74,
  DEV_READ_MEMORY_REPLY = 0x73,
  DEV_MEASURE_START = 0x70,
  DEV_MEASURE_START_REPLY = 0x6F,
  DEV_MEASURE_FETCH = 0x6E,
  DEV_MEASURE_FETCH_REPLY = 0x6D,
  DEV_SET_CLOCK = 0x75,
  DEV_ARM_CHUNK = 0x5A,
  DEV_WRITE_FLASH = 0x79,
  DEV_WRITE_PARAM = 0xF9,
  DEV_TEXT = 0x71,
  DEV_CLEAR = 0x72,
  DEV_RESET = 0xFE,
  DEV_BOOT = 0xFB,
  DEV_BOOT_REPLY = 0xFA,
  DEV_RADIO_OFF = 0x6B,
  DEV_WAKE = 0x6C,
  DEV_HELLO_STATUS = 0xF5,
  DEV_HELLO_TEXT = 0x00,
  DEV_HELLO = 0xF6,
};

// The next sequence number after s: 1..99, never 0 or 100.
inline uint8_t seq_next(uint8_t s) {
  return s + 1 >= 100 ? 1 : uint8_t(s + 1);
}
// Signal value of a received signal byte.
inline int signal_value(uint8_t b) {
  return b ^ 0x80;
}

// Builds a radio frame into out (d + 12 bytes); returns its length.
int radio_frame_build(uint8_t* out, uint8_t net, uint32_t dest, uint8_t seq, uint32_t src,
                      uint8_t command, const uint8_t* data, int d);

// Sends a request to the slot's target with the next sequence number (link type `o`, or
// `n` for a wake transmission). Returns 1 when the link took it; 0 or negative when it did
// not (the link has reported why).
int device_request(int slot, uint8_t command, const uint8_t* data, int d, bool wake = false);
// Advances the slot's sequence number for a request that the dongle sends on its own.
uint8_t seq_skip(int slot);

// The reply area: the matched message of the last wait.
struct ReplyArea {
  uint8_t msg[REPLY_MAX] = {};
  int len = 0;  // message length, 0 when cleared

  int rlen() const { return msg[1]; }
  const uint8_t* data() const { return msg + 11; }
  int data_len() const { return msg[1] - 11; }
  int signal() const { return signal_value(msg[msg[1] + 2]); }
};
ReplyArea& reply_area();

// Waits for a message of `type`: for `h` a radio frame with `command` and `seq` (HELLOs met
// on the way go to the device list); for other types the first one. 1 matched, -7 the wait
// ran out, -10 canceled, -99 the match is longer than the reply area.
int wait_reply(uint8_t type, uint8_t command, uint8_t seq, int wait_ms);
struct Attempts;
// The same for a radio frame answering any of the attempts: a reply to an earlier attempt
// of a repeated request is as good as one to the last. Returns the attempt's index in *which.
int wait_reply_any(uint8_t command, const Attempts& sent, int wait_ms, int* which = nullptr);

// How long one attempt of a repeated request waits before the request goes out again. A
// request and its reply take well under a tenth of this on air; the rest is room for a slow
// device or a slow host.
constexpr int REPEAT_MS = 500;
// At most this many attempts of one request are matched (a small part of the sequence
// numbers, so that no answer to an older request can pass for one).
constexpr int REPEAT_MAX = 30;

// Sequence numbers of the attempts of one repeated request, with the slot each went out on
// (-1: whichever). A reply counts only as heard by the dongle that asked: the others may
// hear it too, with their own signal.
struct Attempts {
  uint8_t seqs[REPEAT_MAX] = {};
  int slots[REPEAT_MAX] = {};
  int n = 0;
  void add(uint8_t seq, int slot = -1) {
    if (n >= REPEAT_MAX) return;
    seqs[n] = seq;
    slots[n] = slot;
    ++n;
  }
};

// A single request that is repeated when no reply comes, as a frame lost or damaged on the
// air gives no reply at all: the first attempt waits first_wait_ms, each further one
// REPEAT_MS, until limit_ms have passed since the first. A reply to any attempt ends it.
// Only for requests that a device may carry out twice without harm. While the target is
// unheard (see DriverState::target_unheard) the attempts go out on each dongle in turn, and
// the one that is answered becomes the selected interface.
int device_call(int slot, uint8_t command, const uint8_t* data, int d, uint8_t reply, int limit_ms,
                int first_wait_ms = REPEAT_MS);

// One exchange: request, then the wait for `reply` with the sequence number just used. A
// request the link refused ends as a wait that ran out, without waiting.
int device_exchange(int slot, uint8_t command, const uint8_t* data, int d, uint8_t reply,
                    int wait_ms);

// The slot's sequence number of its last request.
uint8_t last_seq(int slot);

}  // namespace qlx
