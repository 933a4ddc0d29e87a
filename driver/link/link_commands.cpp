// The driver commands that need no device: beep, interface resets and set-ups, time, band
// scan, dongle firmware chunks and file transfer.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "common/core/binfield.h"
#include "common/core/clock.h"
#include "common/core/clock_zone.h"
#include "common/core/program_side.h"
#include "common/core/time98.h"
#include "driver/link/command_language.h"
#include "driver/link/command_table.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_internal.h"
#include "driver/link/driver_policy.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"

namespace qlx {
namespace {

// An absent count (-1) or 0 still gives one beep, and an absent pause counts as 0.
int beep() {
  DriverState& d = driver_state();
  int count = d.arg1 < 1 ? 1 : d.arg1.load();
  int pause = d.arg2 < 0 ? 0 : d.arg2.load();
  for (int i = 0; i < count; ++i) {
    program_side().beep(Beep::Default);
    report_printf("$I <BEEP %d>", i);
    // Runs even for a pause of 0, because it checks for a cancel before it looks at the time; a
    // long series of beeps can thus be stopped between any two.
    if (!sleep_unless_canceled(uint64_t(pause))) return RES_CANCELED;
  }
  return cancel_requested() ? RES_CANCELED : 1;
}

// Starts every reset without waiting, so the dongles restart side by side, then polls their status
// every 10 ms. The loop has no time-out of its own: it ends when all slots are ready or on a
// cancel. With no interfaces it returns 1 at once.
int reset_all_and_wait() {
  DriverState& d = driver_state();
  int n = d.interface_count;
  int result = 1;
  for (int i = 0; i < n; ++i) result = interface_reset(i, 0);
  for (;;) {
    int ready = 0;
    bool acked = false;
    for (int i = 0; i < n && !acked; ++i) {
      Interface& itf = iface(i);
      // Tested before the ready check, since DONGLE_WANTS_ACK (0xF2) is also greater than
      // DONGLE_BAD_STATUS.
      if (itf.status == DONGLE_WANTS_ACK) {
        // Cleared before the acknowledgement goes out, so that a status the receive thread stores
        // in answer to it is not overwritten.
        itf.status = 0;
        link_send(i, LINK_STATUS_ACK, nullptr, 0, false);
        acked = true;
      } else if (itf.status > DONGLE_BAD_STATUS) {
        ++ready;
      }
    }
    if (!acked && ready == n) return result;
    if (!sleep_unless_canceled(10)) return RES_CANCELED;
  }
}

int reset_selected_for_update() {
  return interface_reset(driver_state().selected, 1);
}

int reset_all() {
  int result = 1;
  for (int i = 0; i < driver_state().interface_count; ++i) result = interface_reset(i, 0);
  return result;
}

int setup_all() {
  DriverState& d = driver_state();
  int flags = d.arg1, net = d.arg2, serial = d.arg3;
  int sel = d.selected;
  int result = 1;
  for (int i = 0; i < d.interface_count; ++i) {
    int f = flags;
    // Flag bits meant for one dongle only. With 0x10 the other slots get no flags at all; with any
    // bit of 0x2C they lose just those bits. For example, 0x2D gives the selected slot 0x2D and
    // the others 0x01.
    if (flags & 0x10)
      f = i == sel ? flags : 0;
    else if (flags & 0x2C)
      f = i == sel ? flags : (flags & ~0x2C);
    // The first attempt is made with report off, because a failure here is answered by a reset
    // that waits for the dongle and a second attempt with report on. Only that second failure
    // counts; it is kept as the result while the remaining slots are still set up.
    int r = dongle_setup(i, true, false, f, net, serial);
    if (r == RES_CANCELED) return r;
    if (r != 1) {
      interface_reset(i, -1);
      r = dongle_setup(i, true, true, f, net, serial);
      if (r == RES_CANCELED) return r;
      if (r != 1) result = r;
    }
  }
  d.hello_enabled = true;
  return result;
}

int setup_selected() {
  DriverState& d = driver_state();
  int r = dongle_setup(d.selected, true, true, d.arg1, d.arg2, d.arg3);
  d.hello_enabled = true;
  return r;
}

// Times here count two-second steps. With arg1 > 0, arg2 chooses the work: 0 sets only the PC
// clock, a negative value only synchronises the device, a positive one does both. An arg1 of -1
// just shows the time; -2 synchronises with arg2 as the offset, and the 999 merely makes arg2
// nonzero for the test below.
int time_command() {
  DriverState& d = driver_state();
  int offset = 0;
  if (d.arg1 == -1) d.arg2 = 0;
  if (d.arg1 == -2) {
    offset = d.arg2;
    d.arg2 = 999;
  }
  // The offset a synchronise uses: standard time, whatever the season.
  int tz = clock_zone_now().west_s;
  long long t = d.arg1 > 0 ? (long long)d.arg1 : (long long)(logger_clock_now() / 2);
  if (t <= 268056000) return RES_FAILED;
  char buf[24];
  // Doubling the largest int gives 4294967294, which still fits in 32 bits.
  time98_format(uint32_t(2 * t), buf, 0);
  report_printf("$I Time '%s' (to GMT: %d sec)", buf, tz);
  if (d.arg1 > 0 && d.arg2 >= 0) {
    const auto& set_clock = driver_policy().set_clock;
    // A missing or failing set_clock is only reported; the command goes on to the device part.
    if (set_clock && set_clock(2 * t + tz + TIME98_OFFSET))
      report_printf("$I Info: Driver Time set");
    else
      report_printf("$I Info: Driver Time not set");
  }
  if (d.arg2 != 0) {
    const DeviceHooks& h = device_hooks();
    if (!h.device_sync) return RES_UNKNOWN_CMD;
    int r = h.device_sync(offset);
    if (h.device_release) h.device_release();
    return r;
  }
  return 1;
}

char level_char(uint8_t v) {
  if (v == 255) return '#';
  if (v > 120) return '*';
  if (v > 110) return '+';
  if (v > 100) return '-';
  if (v > 92) return ',';
  if (v > 85) return '.';
  return '_';
}

int band_scan() {
  DriverState& d = driver_state();
  int a1 = d.arg1;
  // arg1 counts the extra scans: absent or 0 gives one, 3 gives four. INT_MAX is kept as it is
  // because adding 1 would overflow.
  int repeats = a1 < 0 ? 1 : a1 == INT_MAX ? INT_MAX : a1 + 1;
  int slot = d.selected;
  uint8_t msg[256];
  for (int k = 0; k < repeats; ++k) {
    link_send(slot, LINK_SCAN_REQ, nullptr, 0, false);
    int len = 0;
    int r = wait_link_message(LINK_SCAN, 500, msg, &len);
    if (r == RES_CANCELED) return r;
    if (r != 1) {
      report_printf("$E Dongle Communication");
      return RES_TIMEOUT;
    }
    // The 6 bytes around the samples are the type, the 4-byte time stamp and the slot index, so a
    // full scan is 134 bytes long.
    if (len - 6 != 128) return RES_PROTOCOL;
    if (d.arg2 == 1) {
      char line[3 + 128 + 1] = "$I ";
      for (int i = 0; i < 128; ++i) line[3 + i] = level_char(msg[1 + i]);
      line[3 + 128] = 0;
      report_printf("%s", line);
    } else {
      report_binary('S', msg + 1, 128, false, 0);
    }
  }
  return 1;
}

// The frame has 7 bytes before the chunk data, the last four of them the address. A chunk of 128
// bytes may start at 32640 at the latest, so the address always fits the 16 bits sent to the
// dongle.
int dongle_chunk() {
  DriverState& d = driver_state();
  int len = d.data_len;
  if (len < 8) return RES_PROTOCOL;
  int n = len - 7;
  uint32_t addr = get_u32_be(d.data + 3);
  // Checked without adding n: for an address near 2^32 the sum wraps round to a small one,
  // and the chunk would be flashed at the wrong place in the dongle.
  if (n < 1 || n > 128 || addr < 2048 || addr > 32768 - uint32_t(n)) return RES_PROTOCOL;
  uint8_t payload[2 + 128];
  put_u16_be(payload, uint16_t(addr));
  for (int i = 0; i < n; ++i) payload[2 + i] = d.data[7 + i];
  link_send(d.selected, LINK_CHUNK, payload, n + 2, true);
  return wait_link_message(LINK_CHUNK_ACK, 300);
}

int send_file() {
  DriverState& d = driver_state();
  // Cut to the limit, the name would be that of another file, sent as if it were this one.
  if (d.data_len > TEXT_MAX) return RES_FILE_IO;
  std::string name(reinterpret_cast<const char*>(d.data));
  const auto& open_file = driver_policy().open_file;
  if (!open_file) report_printf("$E Cmd 'G' not allowed here");
  int fd = open_file ? open_file(name) : RES_FAILED;
  if (fd < 0) return fd;
  // Read what the policy opened, never the name again: the file behind it may have changed.
  FILE* f = fdopen(fd, "rb");
  // Only a successful fdopen takes over the descriptor; after that fclose closes it too.
  if (!f) {
    ::close(fd);
    return RES_FILE_IO;
  }
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size <= 0) {
    std::fclose(f);
    return RES_FILE_IO;
  }
  uint8_t block[240];
  long sent = 0;
  int blocks = 0;
  int result = 1;
  for (;;) {
    if (cancel_requested()) {
      result = RES_CANCELED;
      break;
    }
    size_t n = std::fread(block, 1, sizeof block, f);
    if (n == 0) break;
    report_binary('G', block, int(n), false, 0);
    sent += long(n);
    // Progress in percent after every 100 blocks (24000 bytes): a 96000-byte file first reports
    // 25.
    if (++blocks % 100 == 0) report_printf("$C%d", int(sent * 100 / size));
  }
  std::fclose(f);
  return result;
}

}  // namespace

void register_link_commands() {
  static std::once_flag once;
  std::call_once(once, [] {
    register_driver_command(1, beep);
    register_driver_command(2, reset_all_and_wait);
    register_driver_command(3, reset_selected_for_update);
    register_driver_command(5, setup_all);
    register_driver_command(13, time_command);
    register_driver_command(16, band_scan);
    register_driver_command(20, reset_all);
    register_driver_command(22, setup_selected);
    register_driver_command(23, dongle_chunk);
    register_driver_command(26, send_file);
  });
}

}  // namespace qlx
