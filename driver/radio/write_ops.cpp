/*
 * Runs the commands that change the selected device: flash and parameter chunks, clock, text,
 * memory clear, reset, radio off and wake. Input comes from the shared driver_state(); each
 * request goes out over the link and the wait for its answer becomes a RES_ code, while progress
 * and errors leave as report lines. device_exchange covers request and reply in one call. Where
 * several waits or a change of identity follow a request, device_request and wait_reply are used
 * apart, tied together by last_seq(), which is read after the request has gone out.
 */
#include "driver/radio/write_ops.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "common/core/binfield.h"
#include "common/core/clock_zone.h"
#include "common/core/time98.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"
#include "driver/radio/identify_record.h"
#include "driver/radio/radio_frame.h"
#include "driver/radio/read_ops.h"

namespace qlx {
namespace {

constexpr uint8_t BOOT_BYTE = 1;
// Also sizes the request buffer in chunk_write, so the length check there must use this same
// limit.
constexpr int CHUNK_MAX = 128;
// Exclusive end: the last byte a chunk may touch is 32767.
constexpr int FLASH_END = 32768;
// Lowest address chunk_write accepts; a chunk starting here carries the serial number in its first
// four bytes.
constexpr int SERIAL_BLOCK = 2048;
constexpr int NET_BLOCK = 2176;
// Index of the net byte within a chunk that starts at NET_BLOCK, so that chunk needs at least 10
// bytes to contain it.
constexpr int NET_OFFSET = 9;

int target() {
  return driver_state().selected.load();
}

// A view, not a copy: data points into the driver state's buffer and holds only until that buffer
// is refilled.
struct Chunk {
  int addr = 0;
  int n = 0;
  const uint8_t* data = nullptr;
};

// The chunk of the binary command frame being run. The parser may leave the whole frame in
// `data` ("*", type, length, address, data) or only its data with address and length in arg2
// and arg3; both are understood.
Chunk command_chunk() {
  DriverState& ds = driver_state();
  Chunk c;
  int len = ds.data_len.load();
  // The header takes 1 + 1 + 1 + 4 = 7 bytes, so 8 is the shortest frame with any data. The count
  // comes from data_len, not from the frame's length byte: 135 received bytes give n = 128.
  if (ds.data[0] == '*' && len >= 8) {
    c.addr = int(get_u32_be(ds.data + 3));
    c.n = len - 7;
    c.data = ds.data + 7;
  } else {
    c.addr = ds.arg2.load();
    c.n = ds.arg3.load();
    c.data = ds.data;
  }
  return c;
}

// Sends one chunk with command c after checking its range. Chunks that start at SERIAL_BLOCK or
// NET_BLOCK can change the identity the device answers to, so they are compared with the
// interface's current values and, on a change, the interface is moved to the new identity before
// the device is contacted again.
int chunk_write(uint8_t c) {
  int slot = target();
  Interface& itf = iface(slot);
  Chunk chunk = command_chunk();
  int addr = chunk.addr;
  int n = chunk.n;
  bool param = c == DEV_WRITE_PARAM;
  // addr comes from the frame and may be near INT_MAX, where addr + n would overflow.
  if (n < 1 || n > CHUNK_MAX || addr < SERIAL_BLOCK || addr > FLASH_END - n) return RES_PROTOCOL;
  // Parameter writes must start at an even address and have an even length.
  if (param && ((n & 1) || (addr & 1))) return RES_PROTOCOL;
  uint8_t req[2 + CHUNK_MAX];
  put_u16_be(req, uint16_t(addr));
  // Copied because the serial or net bytes may be replaced below; the command buffer itself stays
  // as it was.
  std::memcpy(req + 2, chunk.data, size_t(n));
  uint8_t* data = req + 2;

  int r;
  uint8_t old_net = itf.net;
  uint32_t old_serial = itf.target_serial & 0xFFFFFF;
  if (addr == SERIAL_BLOCK) {
    if (n < 4) return RES_PROTOCOL;
    uint32_t serial = get_u32_be(data) & 0xFFFFFF;
    // All ones in the low 24 bits mean "keep the serial". With old serial 0x012345, the bytes FF
    // FF FF FF go out as 00 01 23 45.
    if (serial == 0xFFFFFF) {
      serial = old_serial;
      put_u32_be(data, serial);
    }
    // A parameter write here moves the net to 0xFF, so it counts as unchanged only if the net was
    // 0xFF already; a flash write keeps the net.
    uint8_t net = param ? 0xFF : old_net;
    if (device_request(slot, c, req, n + 2) != 1) {
      r = RES_TIMEOUT;
    } else if (serial == old_serial && net == old_net) {
      r = wait_reply(LINK_RADIO_RX, DEV_ACK, last_seq(slot), 5000);
    } else if (!param) {
      r = RES_PROTOCOL;
    } else {
      report_printf("$I Change Net/Serno from %02X/#%06X to %02X/#%06X", old_net, old_serial, net,
                    serial);
      // The result is ignored on purpose: the boot exchange under the new identity decides whether
      // the change worked.
      wait_reply(LINK_RADIO_RX, DEV_ACK, last_seq(slot), 1000);
      // Stored before dongle_setup, which receives only the slot and no identity as arguments.
      itf.net = net;
      itf.target_serial = serial;
      r = dongle_setup(slot, false, true);
      if (r == RES_OK) {
        uint8_t b = BOOT_BYTE;
        r = device_exchange(slot, DEV_BOOT, &b, 1, DEV_BOOT_REPLY, 5000);
      }
    }
  } else if (addr == NET_BLOCK && n > NET_OFFSET) {
    uint8_t net = data[NET_OFFSET];
    // As with the serial, 0xFF keeps the current value, which is written into the request in its
    // place.
    if (net == 0xFF) {
      net = old_net;
      data[NET_OFFSET] = net;
    }
    if (device_request(slot, c, req, n + 2) != 1) {
      r = RES_TIMEOUT;
    } else if (net == old_net) {
      r = wait_reply(LINK_RADIO_RX, DEV_ACK, last_seq(slot), 5000);
    } else {
      report_printf("$I Change Net from %02X/#%06X to %02X/#%06X", old_net, old_serial, net,
                    old_serial);
      wait_reply(LINK_RADIO_RX, DEV_ACK, last_seq(slot), 1000);
      itf.net = net;
      r = dongle_setup(slot, false, true);
      if (r == RES_OK) {
        uint8_t b = BOOT_BYTE;
        // Either exchange proves the device answers on the new net; only a parameter write boots
        // it.
        r = param ? device_exchange(slot, DEV_BOOT, &b, 1, DEV_BOOT_REPLY, 5000)
                  : device_exchange(slot, DEV_ECHO, &b, 1, DEV_ECHO_REPLY, 5000);
      }
    }
  } else {
    r = device_exchange(slot, c, req, n + 2, DEV_ACK, 5000);
  }
  // Chunks refused by the checks above have returned already and produce no report.
  if (r != RES_OK) report_printf("$E CPU Flash Write at Adr. $%04X", unsigned(addr));
  return r;
}

}  // namespace

// Sends the time twice and needs both to succeed; the first failure ends it. The time is computed
// anew for each pass, so the second one carries the current clock.
int op_synchronise(int slot, int offset_s) {
  DriverState& ds = driver_state();
  for (int attempt = 0; attempt < 2; ++attempt) {
    int a1 = ds.arg1.load();
    uint32_t t;
    if (a1 >= 1) {
      t = uint32_t(a1);
    } else {
      // Widened to 64 bits so that adding the offset cannot overflow. A clock of 1000 with an
      // offset of 20 gives 510.
      t = uint32_t((int64_t(logger_clock_now()) + offset_s) / 2);
    }
    uint8_t req[4];
    put_u32_be(req, t);
    int r = device_exchange(slot, DEV_SET_CLOCK, req, 4, DEV_ACK, 9000);
    if (r != RES_OK) {
      report_printf("$E Remote Synchronise failed (%d/%d)", attempt, r);
      return r;
    }
  }
  return RES_OK;
}

int cmd_text() {
  DriverState& ds = driver_state();
  int slot = target();
  size_t n = strnlen(reinterpret_cast<const char*>(ds.data), DATA_MAX);
  if (n == 0) return RES_FAILED;
  // With its zero byte; a text too long for one radio frame is refused by the link and ends
  // as a wait that ran out.
  int r = device_exchange(slot, DEV_TEXT, ds.data, int(n) + 1, DEV_ACK, 9000);
  // Released only once the text is acknowledged; the outcome of the release does not alter the
  // result.
  if (r == RES_OK) op_release(slot);
  return r;
}

// Identifies the device first, since the fill position is taken from the fresh record, then polls
// for the acknowledgement in up to 40 short waits so that progress can be shown and a cancel
// noticed.
int cmd_clear() {
  int slot = target();
  int r = op_identify(slot);
  if (r != RES_OK) return r;
  IdentRecord& id = ident_record();
  if (id.fill_pos() == 0) report_printf("$I No Data in Memory?");
  // Dropped before the request goes out: the record describes contents that are about to vanish,
  // even if the reply is then lost.
  id.invalidate();
  if (device_request(slot, DEV_CLEAR, nullptr, 0) != 1) return RES_TIMEOUT;
  uint8_t seq = last_seq(slot);
  int progress = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    r = wait_reply(LINK_RADIO_RX, DEV_ACK, seq, 1000);
    if (r == RES_OK) {
      report_printf("$I Memory Clear OK");
      op_release(slot);
      return RES_OK;
    }
    if (r == RES_CANCELED) return r;
    // Three points per missed wait, held at 100 from the 34th miss on.
    progress = std::min(progress + 3, 100);
    report_printf("$C%d", progress);
  }
  return RES_TIMEOUT;
}

// Resets the device, then sends arg1 boot requests; zero or less sends none and is reported as
// "USER". ERROR(1) means the reset itself failed, ERROR(2) a later boot. A cancel returns without
// any report.
int cmd_reset() {
  DriverState& ds = driver_state();
  int slot = target();
  Interface& itf = iface(slot);
  int count = ds.arg1.load();
  int r = device_exchange(slot, DEV_RESET, nullptr, 0, DEV_ACK, 9000);
  if (r == RES_CANCELED) return r;
  if (r != RES_OK) {
    report_printf("$E Reset Device %02X/#%06X ERROR(1)!", itf.net, itf.target_serial & 0xFFFFFF);
    return r;
  }
  for (int i = 0; i < count; ++i) {
    uint8_t b = BOOT_BYTE;
    r = device_exchange(slot, DEV_BOOT, &b, 1, DEV_BOOT_REPLY, 9000);
    if (r != RES_OK) break;
  }
  if (r == RES_CANCELED) return r;
  if (r == RES_OK)
    report_printf("$I Reset Device (%s) #%02X:%06X OK", count > 0 ? "BOOT" : "USER", itf.net,
                  itf.target_serial & 0xFFFFFF);
  else
    report_printf("$E Reset Device #%02X:%06X ERROR(2)!", itf.net, itf.target_serial & 0xFFFFFF);
  return r;
}

int cmd_radio_off() {
  int slot = target();
  int r = op_identify(slot);
  if (r != RES_OK) return r;
  if (device_request(slot, DEV_RADIO_OFF, nullptr, 0) != 1) return RES_TIMEOUT;
  uint8_t seq = last_seq(slot);
  int misses = 0;
  // Keeps listening while acknowledgements arrive and stops after two misses in a row or nine
  // rounds. Reply, miss, reply, miss, miss ends after the fifth round, at $C50.
  for (int attempt = 0; attempt < 9 && misses < 2; ++attempt) {
    report_printf("$C%d", 10 * (attempt + 1));
    r = wait_reply(LINK_RADIO_RX, DEV_ACK, seq, 1100);
    if (r == RES_CANCELED) return r;
    misses = r == RES_OK ? 0 : misses + 1;
  }
  return RES_OK;
}

int cmd_wake() {
  int slot = target();
  uint8_t duration[2];
  put_u16_be(duration, 12000);
  int r = link_send(slot, LINK_WAKE, duration, 2, false);
  if (r != 1) return RES_TIMEOUT;
  // The link must accept the wake setting before the device request is sent.
  r = wait_link_message(LINK_ACK, 100);
  if (r != RES_OK) return r;
  if (device_request(slot, DEV_WAKE, nullptr, 0, true) != 1) return RES_TIMEOUT;
  for (int attempt = 0; attempt < 20; ++attempt) {
    r = wait_link_message(LINK_ACK, 1000);
    if (r == RES_OK || r == RES_CANCELED) break;
    report_printf("$C%d", std::min(10 * (attempt + 1), 100));
  }
  // A cancel leaves the interface as it is; other failures reset it.
  if (r != RES_OK && r != RES_CANCELED) interface_reset(slot, -1);
  return r;
}

int cmd_arm_chunk() {
  Chunk chunk = command_chunk();
  if (chunk.n < 1 || chunk.n > CHUNK_MAX) return RES_PROTOCOL;
  int r = device_exchange(target(), DEV_ARM_CHUNK, chunk.data, chunk.n, DEV_ACK, 9000);
  // The address serves this message only; the request carries just the data.
  if (r != RES_OK) report_printf("$E ARM FW Write at Adr. $%04X", unsigned(chunk.addr));
  return r;
}

int cmd_flash_chunk() {
  return chunk_write(DEV_WRITE_FLASH);
}
int cmd_param_chunk() {
  return chunk_write(DEV_WRITE_PARAM);
}

}  // namespace qlx
