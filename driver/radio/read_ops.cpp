/*
 * Carries out the commands that read from a device: identify, flash and memory read-out,
 * measurement and echo test. Commands take their arguments and the selected interface from the
 * driver state, run one or more exchanges, and release the device after a successful read. The
 * identification record is shared: op_identify fills it, and the memory read-out computes its
 * range from it, so it identifies anew each time. Replies are read through a reference to the
 * single reply area, whose content changes with each exchange.
 */
#include "driver/radio/read_ops.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "common/core/binfield.h"
#include "common/core/clock.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"
#include "driver/radio/chunked_read.h"
#include "driver/radio/identify_record.h"
#include "driver/radio/radio_frame.h"

namespace qlx {
namespace {

constexpr int PARAM_BLOCK = 2048;
constexpr int PARAM_LEN_MIN = 512;
constexpr int PARAM_LEN_MAX = 3072;

int target() {
  return driver_state().selected.load();
}

}  // namespace

IdentRecord& ident_record() {
  static IdentRecord r;
  return r;
}

bool ident_tags_ok(const uint8_t* rec, int len) {
  // The length is tested first, so the tags up to byte 26 are read only from a record that holds
  // them.
  return len >= IDENT_MIN && rec[0] == 0xFC && rec[3] == 0xBF && rec[8] == 0xBE &&
         rec[13] == 0xFD && rec[16] == 0xB0 && rec[21] == 0xB1 && rec[26] == 0xB2;
}

int op_release(int slot) {
  // The result is ignored on purpose: the work is done by then, and a lost acknowledgement must
  // not turn it into a failure.
  device_exchange(slot, DEV_RELEASE, nullptr, 0, DEV_ACK, 800);
  return RES_OK;
}

int op_identify(int slot) {
  uint8_t req = 0x80;
  int r = device_exchange(slot, DEV_IDENTIFY, &req, 1, DEV_IDENTIFY_REPLY, 9000);
  if (r != RES_OK) return r;
  const ReplyArea& reply = reply_area();
  int n = reply.data_len();
  // The upper bound protects the copy into rec, and the lower one makes sure there is a first byte
  // to look at.
  if (n > IDENT_MAX || n < 1 || reply.data()[0] != 0xFC) return RES_PROTOCOL;
  IdentRecord& id = ident_record();
  // The whole record is cleared, not only the two bytes after the fixed fields, so that no
  // byte of an earlier device survives behind a short record.
  std::memset(id.rec, 0, sizeof id.rec);
  std::memcpy(id.rec, reply.data(), size_t(n));
  id.len = n;
  if (!ident_tags_ok(id.rec, n)) {
    // A record without its tags is emptied again, so valid() does not report it as usable.
    id.invalidate();
    return RES_PROTOCOL;
  }
  report_binary('I', id.rec, n, false, 0);
  return RES_OK;
}

int op_read_flash(int slot, int start, int len, char type) {
  if (start < 1 || len < 1) return RES_PROTOCOL;
  ChunkedRead cr = chunked_read(slot, false, uint32_t(start), uint32_t(len), type);
  // A read of up to 128 bytes is a single chunk and gets no closing progress line.
  if (cr.result == RES_OK && len > 128) report_printf("$C100 %d", cr.signal);
  return cr.result;
}

int op_read_memory(int slot, uint32_t start, uint32_t len) {
  ChunkedRead cr = chunked_read(slot, true, start, len, 'U');
  if (cr.result == RES_OK) report_printf("$C100 %d", cr.signal);
  return cr.result;
}

int cmd_release() {
  return op_release(target());
}

int cmd_identify_read() {
  int slot = target();
  int r = op_identify(slot);
  if (r != RES_OK) return r;
  r = op_read_flash(slot, PARAM_BLOCK, 128, 'C');
  if (r != RES_OK) return r;
  // The last chunk read was the one at 2048; its reply still holds the block length.
  const ReplyArea& reply = reply_area();
  int addr = get_u16_be(reply.data());
  // The reply starts with the two address bytes, and the length sits at offset 12 of the block,
  // hence bytes 14 and 15.
  int block_len = get_u16_be(reply.data() + 2 + 12);
  if (addr != PARAM_BLOCK || block_len < PARAM_LEN_MIN || block_len > PARAM_LEN_MAX)
    return RES_PROTOCOL;
  // The first 128 bytes are already read. A length of 1024 leaves 896 bytes from address 2176; the
  // minimum of 512 keeps the rest above zero.
  r = op_read_flash(slot, PARAM_BLOCK + 128, block_len - 128, 'C');
  if (r == RES_OK) op_release(slot);
  return r;
}

int cmd_read_flash() {
  DriverState& ds = driver_state();
  return op_read_flash(target(), ds.arg1.load(), ds.arg2.load(), 'C');
}

int cmd_read_memory() {
  DriverState& ds = driver_state();
  int slot = target();
  int r = op_identify(slot);
  if (r != RES_OK) return r;
  const IdentRecord& id = ident_record();
  // The positions are unsigned 32-bit values; 64 bits let the differences below go negative
  // instead of wrapping.
  int64_t fill = id.fill_pos();
  // Once a memory has wrapped, only its newest `size` bytes are still stored; a read of the
  // addresses below would hand the client overwritten contents again.
  int64_t oldest = 0;
  // With a size of 1000 and a fill position of 1500, the oldest byte still stored is at 500.
  if (id.memory_size() > 0 && fill > int64_t(id.memory_size())) oldest = fill - id.memory_size();
  int a1 = ds.arg1.load(), a2 = ds.arg2.load();
  int64_t start, len;
  // -1 reads on from the read position, -2 from address 0. With the oldest byte at 500 and a read
  // position of 300, the read starts at 500, takes 1000 bytes and reports 200 as overwritten.
  if (a1 == -1 || a1 == -2) {
    int64_t from = a1 == -1 ? int64_t(id.read_pos()) : 0;
    start = std::max(from, oldest);
    len = fill - start;
    // The client asked from `from` on and gets less: it learns why and where the data start.
    if (start > from)
      report_printf("$I Memory wrapped: Readout from $%llx, %lld Bytes overwritten",
                    (unsigned long long)start, (long long)(start - from));
  } else {
    // Other values are addresses. The cast keeps those above 2^31, which arrive as negative
    // numbers: -16 stands for 4294967280. A negative length reads up to the fill position.
    start = uint32_t(a1);
    len = a2 < 0 ? fill - start : a2;
  }
  if (len == 0) {
    report_printf("$E No (new) Data in Memory.");
    op_release(slot);
    return RES_FAILED;
  }
  // This happens when the start lies behind the fill position, as with a read position larger than
  // the fill position.
  if (len < 0) {
    report_printf("$E Error calculating new Data! Only full Readout possible.");
    op_release(slot);
    return RES_FAILED;
  }
  r = op_read_memory(slot, uint32_t(start), uint32_t(len));
  if (r == RES_OK) op_release(slot);
  return r;
}

int cmd_measure() {
  DriverState& ds = driver_state();
  int slot = target();
  int mode = ds.arg1.load() < 0 ? 129 : ds.arg1.load();
  int sel = ds.arg2.load() < 0 ? 1 : ds.arg2.load();
  uint8_t b = uint8_t(mode);
  int r = device_exchange(slot, DEV_MEASURE_START, &b, 1, DEV_MEASURE_START_REPLY, 9000);
  if (r != RES_OK) {
    report_printf("$E Start Measure failed");
    return r;
  }
  const ReplyArea& reply = reply_area();
  // A length of 15 means exactly 4 data bytes: the time in seconds and the address of the result.
  if (reply.rlen() != 15) return RES_PROTOCOL;
  int t = get_u16_be(reply.data()) + 1;
  int p = get_u16_be(reply.data() + 2);
  report_printf("$I Start Measure(%d): %d sec", mode, t);
  uint64_t t0 = tick_ms();
  sleep_ms(500);
  if (cancel_requested()) return RES_CANCELED;
  b = uint8_t(sel);
  // The device may use all of the time it announced: an announced 4 gives t = 5 and a wait of up
  // to 5000 ms.
  r = device_exchange(slot, DEV_MEASURE_FETCH, &b, 1, DEV_MEASURE_FETCH_REPLY, t * 1000);
  if (r != RES_OK) {
    report_printf("$E Get Measure failed");
    return r;
  }
  // reply still refers to the shared area, which now holds the answer to the fetch.
  int L = reply.data_len();
  // The size counts its own two bytes, so 22 means 20 bytes of result.
  int size = L >= 2 ? get_u16_be(reply.data()) : 0;
  if (size < 2 || size > 254 || L < 2) {
    report_printf("$E MsgSize(%d/%d)", size, L);
    return RES_PROTOCOL;
  }
  // A reply with the size alone means that the result has to be read from flash, where p + 2 skips
  // the size field. Otherwise the data came with the reply.
  if (size - 2 > 0 && L - 2 == 0) {
    r = op_read_flash(slot, p + 2, size - 2, 'N');
    if (r != RES_OK) return r;
  } else if (L - 2 > 0) {
    report_binary('M', reply.data() + 2, L - 2, true, uint32_t(p));
  }
  // The result's duration is the measurement's own, from its start on, as in this line.
  int elapsed = int(tick_ms() - t0);
  ds.duration_ms = elapsed;
  report_printf("$I %d Bytes, Required Time: %f sec", size - 2, double(elapsed) * 0.001);
  op_release(slot);
  return RES_OK;
}

int cmd_echo() {
  DriverState& ds = driver_state();
  int slot = target();
  int frames = std::max(1, ds.arg1.load());
  int size = ds.arg2.load() < 0 ? 1 : ds.arg2.load();
  // k counts down to the next throughput line: 120 frames give one after 50 and after 100, 30
  // frames give one at the end.
  int k = std::min(frames, 50);
  // The fixed seed gives the same run of test data in each program run.
  static std::mt19937 rng(12345);
  std::uniform_int_distribution<int> pick(0, 30);
  uint8_t sent[RADIO_DATA_MAX];
  uint64_t t0 = 0;
  long total = 0;
  int r = RES_OK;
  const ReplyArea& reply = reply_area();
  for (int i = 0; i < frames; ++i) {
    if (size < 1 || size > 132) return RES_PROTOCOL;
    for (int j = 0; j < size; ++j) sent[j] = uint8_t('0' + pick(rng));
    r = device_exchange(slot, DEV_ECHO, sent, size, DEV_ECHO_REPLY, 9000);
    // The clock starts when the first exchange has ended, so the wait for the first answer is not
    // part of the measured time.
    if (i == 0) t0 = tick_ms();
    if (r != RES_OK) break;
    if (reply.data_len() != size) {
      report_printf("$E Echo size different (%d/%d)", size, reply.data_len());
      return RES_FAILED;
    }
    if (std::memcmp(reply.data(), sent, size_t(size)) != 0) {
      report_printf("$E Echo data different (%d/%d)", size, reply.data_len());
      return RES_FAILED;
    }
    total += size;
    if (i == 0) report_printf("$B0 %d", reply.signal());
    if (--k == 0 && frames > 1) {
      // At least 1 ms is assumed, so the division below never meets a zero.
      uint64_t elapsed = std::max<uint64_t>(1, tick_ms() - t0);
      report_printf("$B%d %d", int(total * 2048 / long(elapsed)), reply.signal());
      k = 50;
    }
  }
  if (t0) ds.duration_ms.store(int(tick_ms() - t0));
  // A third argument of 0 or more leaves the device unreleased, as does an exchange that failed.
  if (r == RES_OK && ds.arg3.load() < 0) {
    sleep_ms(10);
    op_release(slot);
  }
  return r;
}

}  // namespace qlx
