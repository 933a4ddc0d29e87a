/*
 * Formats report lines and binary frames in a local buffer and hands them to report_put, which
 * queues the record and then signals report_ready. Its wait flag decides what a full queue means:
 * retry every millisecond until the driver stops, or give up after one attempt. The reader pairs
 * report_wait with report_get.
 */
#include "driver/link/report_writer.h"

#include <cstdarg>
#include <cstdio>

#include "common/core/clock.h"
#include "driver/link/driver_internal.h"
#include "driver/link/driver_state.h"

namespace qlx {
namespace {

int format_line(uint8_t* buf, const char* fmt, va_list ap) {
  int n = vsnprintf(reinterpret_cast<char*>(buf), REPORT_LINE_MAX + 1, fmt, ap);
  if (n < 0) return 0;
  // vsnprintf returns the untruncated length: a 300-character line yields 300 with only 255
  // stored, so the count is cut to match.
  return n > REPORT_LINE_MAX ? REPORT_LINE_MAX : n;
}

}  // namespace

int report_put(const uint8_t* rec, int len, bool wait) {
  if (len <= 0) return 0;
  DriverState& d = driver_state();
  for (;;) {
    if (queue_put(d.report_queue, uint32_t(len), rec) == 0) {
      d.report_ready.set();
      return 0;
    }
    // Nobody will make room once the driver is going down; the line is lost then.
    if (!wait || driver_stopping()) return 1;
    sleep_ms(1);
  }
}

void report_printf(const char* fmt, ...) {
  uint8_t buf[REPORT_LINE_MAX + 1];
  va_list ap;
  va_start(ap, fmt);
  int n = format_line(buf, fmt, ap);
  va_end(ap);
  report_put(buf, n, true);
}

int report_try_printf(const char* fmt, ...) {
  uint8_t buf[REPORT_LINE_MAX + 1];
  va_list ap;
  va_start(ap, fmt);
  int n = format_line(buf, fmt, ap);
  va_end(ap);
  return report_put(buf, n, false);
}

int report_binary(char type, const uint8_t* data, int len, bool addressed, uint32_t address) {
  // Labelled by the frame's kind: "(adr)" for one with an address, "(-)" for one without.
  if (addressed && len > 247) {
    report_printf("$E ibk_frame_out(adr) len>247");
    return -1;
  }
  if (!addressed && len > 251) {
    report_printf("$E ibk_frame_out(-) len>251");
    return -1;
  }
  if (len < 0) len = 0;
  uint8_t rec[256];
  int pos = 0;
  rec[pos++] = '$';
  rec[pos++] = '*';
  rec[pos++] = uint8_t(type);
  // The address counts as data: 247 + 4 = 251, and with the four header bytes 255, leaving
  // report_get room for its terminator in a 256-byte buffer.
  rec[pos++] = uint8_t(len + (addressed ? 4 : 0));
  if (addressed) {
    rec[pos++] = uint8_t(address >> 24);
    rec[pos++] = uint8_t(address >> 16);
    rec[pos++] = uint8_t(address >> 8);
    rec[pos++] = uint8_t(address);
  }
  for (int i = 0; i < len; ++i) rec[pos++] = data[i];
  report_put(rec, pos, true);
  return 0;
}

int report_get(uint8_t* buf) {
  uint32_t n = queue_get(driver_state().report_queue, buf);
  buf[n] = 0;
  return int(n);
}

bool report_wait(int timeout_ms) {
  DriverState& d = driver_state();
  if (queue_used(d.report_queue) > 0) return true;
  d.report_ready.wait(timeout_ms);
  // The queue decides, not the wait's outcome, as another reader may have taken the record.
  return queue_used(d.report_queue) > 0;
}

}  // namespace qlx
