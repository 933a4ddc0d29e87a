#include "driver/radio/chunked_read.h"

#include <algorithm>

#include "common/core/binfield.h"
#include "common/core/clock.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"
#include "driver/radio/radio_frame.h"

namespace qlx {
namespace {

constexpr uint32_t CHUNK = 128;
constexpr uint32_t RUN_MAX = 20;
constexpr uint8_t RUN_MIN_VERSION = 0x30;
constexpr uint32_t PROGRESS_STEP = 5000;

// Announces a run of `count` requests; true when the dongle took it. -10 in *cancel.
bool run_announce(int slot, uint32_t count, bool memory, bool* canceled) {
  uint8_t p[2] = {uint8_t(count - 1), uint8_t(memory ? 1 : 0)};
  int r = link_send(slot, LINK_BLOCK_READ, p, 2, false);
  if (r == 1) r = wait_link_message(LINK_ACK, 300);
  *canceled = r == RES_CANCELED;
  return r == 1;
}

void run_end(int slot) {
  uint8_t p[2] = {0, 0};
  if (link_send(slot, LINK_BLOCK_READ, p, 2, false) == 1) wait_link_message(LINK_ACK, 300);
}

}  // namespace

ChunkedRead chunked_read(int slot, bool memory, uint32_t start, uint32_t len, char type) {
  ChunkedRead out;
  bool runs = iface(slot).version.load() >= RUN_MIN_VERSION;
  bool run_used = false;
  uint32_t dongle_left = 0;  // requests of the current run the dongle still sends itself
  bool run_open = false;     // the dongle may still be pacing a run
  uint32_t threshold = PROGRESS_STEP;
  uint64_t first_reply = 0;
  ReplyArea& reply = reply_area();

  while (out.bytes < len) {
    uint32_t addr = start + out.bytes;
    uint32_t n = std::min(CHUNK, len - out.bytes);
    bool by_dongle = dongle_left > 0;
    uint8_t request[5];
    int d;
    if (memory) {
      put_u32_be(request, addr);
      request[4] = uint8_t(n);
      d = 5;
    } else {
      put_u16_be(request, uint16_t(addr));
      request[2] = uint8_t(n);
      d = 3;
    }
    if (by_dongle) {
      --dongle_left;
    } else if (runs) {
      uint32_t count = std::min((len - out.bytes) / CHUNK, RUN_MAX);
      if (count > 1) {
        bool canceled = false;
        if (run_announce(slot, count, memory, &canceled)) {
          dongle_left = count - 1;
          run_used = true;
          run_open = true;
        } else if (canceled) {
          out.result = RES_CANCELED;
          break;
        } else {
          runs = false;
        }
      }
    }

    // CPU flash (parameter blocks, measurements) is asked again for a chunk whose frame was
    // lost. A read-out of the data memory is not: it is continued by the read-out's own
    // attempts from what the host stored.
    bool repeat = !memory;
    int wait = (memory || out.bytes > 0) ? 5000 : 9000;
    uint64_t deadline = tick_ms() + uint64_t(wait);
    Attempts sent;
    int r = RES_TIMEOUT;
    for (;;) {
      if (by_dongle) {
        sent.add(seq_skip(slot), slot);
      } else {
        if (device_request(slot, memory ? DEV_READ_MEMORY : DEV_READ_FLASH, request, d) != 1) {
          r = RES_TIMEOUT;
          break;
        }
        sent.add(last_seq(slot), slot);
      }
      uint64_t now = tick_ms();
      uint64_t until = repeat ? std::min(deadline, now + uint64_t(REPEAT_MS)) : deadline;
      r = wait_reply_any(memory ? DEV_READ_MEMORY_REPLY : DEV_READ_FLASH_REPLY, sent,
                         int(until > now ? until - now : 0));
      if (r != RES_TIMEOUT || !repeat || tick_ms() >= deadline || sent.n >= REPEAT_MAX) break;
      if (run_open) {
        // The dongle paces a run on the replies it hears; after a lost one it stands still.
        // The run is ended and the numbers it may still use are passed over, so that none of
        // its late answers can pass for the request sent now.
        while (dongle_left > 0) {
          seq_skip(slot);
          --dongle_left;
        }
        run_end(slot);
        run_open = false;
      }
      by_dongle = false;
    }
    if (r != RES_OK) {
      out.result = r;
      break;
    }
    if (dongle_left == 0) run_open = false;
    if (!first_reply) first_reply = tick_ms();
    const uint8_t* data = reply.data();
    if (memory) {
      if (reply.rlen() != int(n) + 11) {
        report_printf("$E Serial Flash Read Error at $%x", addr);
        out.result = RES_PROTOCOL;
        break;
      }
    } else {
      if (reply.rlen() != int(n) + 13 || get_u16_be(data) != uint16_t(addr)) {
        report_printf("$E CPU Flash Read Error at $%x", addr);
        out.result = RES_PROTOCOL;
        break;
      }
      data += 2;
    }
    out.signal = reply.signal();
    bool first = out.bytes == 0;
    report_binary(type, data, int(n), true, addr);
    out.bytes += n;
    if (first) {
      report_printf("$C0 %d", out.signal);
    } else if (out.bytes > threshold) {
      report_printf("$C%d %d", int(uint64_t(out.bytes) * 100 / len), out.signal);
      threshold += PROGRESS_STEP;
    }
  }
  if (first_reply) driver_state().duration_ms.store(int(tick_ms() - first_reply));
  if (run_used) run_end(slot);
  return out;
}

}  // namespace qlx
