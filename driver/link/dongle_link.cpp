/*
 * Runs the serial link to the radio dongles: finding and opening them, framing what is sent, and
 * queueing what is received. Each open interface has a receive thread that feeds bytes to its
 * receiver; every complete message updates the interface's state and then enters the one queue
 * shared by all interfaces. On the other side rx_take and wait_link_message empty that queue. An
 * interface is opened first, then reset, which sets open_status by its outcome, and then set up;
 * setup refuses unless open_status is 0.
 */
#include "driver/link/dongle_link.h"

#include <cstring>

#include "common/core/clock.h"
#include "common/core/crc16.h"
#include "common/core/log.h"
#include "driver/link/driver_internal.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"

namespace qlx {
namespace {

const char* const kDescriptions[] = {"Kestrion Dongle", "Wireless Dongle"};

Interface* slots() {
  // Never destroyed, like the driver state: receive threads end before program exit, but
  // statics of other units may still call in while the process goes down.
  static Interface* s = [] {
    auto* a = new Interface[MAX_INTERFACES];
    for (int i = 0; i < MAX_INTERFACES; ++i) {
      a[i].index = i;
      a[i].wanted_description = kDescriptions[0];
    }
    return a;
  }();
  return s;
}

// The dongle's own messages are looked at on the way into the queue.
void note_message(Interface& itf, const uint8_t* msg, int len) {
  // A record is the type byte, the payload and five more bytes, hence len - 6.
  int n = len - 6;  // payload bytes
  const uint8_t* p = msg + 1;
  switch (msg[0]) {
    case LINK_TEXT: {
      char text[200];
      int k = 0;
      while (k < n && p[k] != 0 && k < int(sizeof text) - 1) {
        text[k] = char(p[k]);
        ++k;
      }
      text[k] = 0;
      report_try_printf("$P%d %s", itf.index, text);
      break;
    }
    case LINK_STATUS: {
      if (n < 4) {
        itf.status = DONGLE_BAD_STATUS;
        break;
      }
      // The first byte is a code, the other three the serial number, high byte first: 03 00 12 34
      // gives code 3, serial 0x1234, band 433 and DONGLE_READY. Codes from 0x80 up become the
      // status themselves, and codes other than 3 and 5 leave the band as it was.
      uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
      uint8_t code = uint8_t(v >> 24);
      itf.dongle_serial = v & 0xFFFFFF;
      if (n >= 5) itf.version = p[4];
      if (code == 3) itf.band_mhz = 433;
      if (code == 5) itf.band_mhz = 905;
      itf.status = code < 0x80 ? int(DONGLE_READY) : int(code);
      break;
    }
    case LINK_BOOT:
      if (n >= 4) {
        // Unlike in the status message, all four bytes belong to the serial number here.
        itf.dongle_serial =
            (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
      }
      itf.status = DONGLE_BOOT_LOADER;
      itf.band_mhz = 0;
      itf.version = 0;
      break;
    default:
      break;
  }
}

// Body of the receive thread. It uses itf->port without a lock, so the port must stay in place
// until the thread has been joined.
void receive_loop(Interface* itf) {
  DriverState& d = driver_state();
  uint8_t buf[256];
  bool lost_logged = false;
  auto sink = [itf](const uint8_t* msg, int len) {
    ++itf->rx_frames;
    note_message(*itf, msg, len);
    rx_put(msg, len, itf->rx_stop);
  };
  while (!itf->rx_stop) {
    // The transport wakes the read as soon as bytes arrive; the time-out only bounds how
    // long a stop request may wait.
    int n = itf->port->read(buf, 256, 200);
    if (itf->rx_stop) break;
    if (n < 0) {
      // A lost dongle fails on every read: the pause keeps the loop from spinning, and the flag
      // limits the log to one line until a read succeeds again.
      itf->port->purge();
      if (!lost_logged) log_printf("Interface %d: read failed (%d)\n", itf->index, n);
      lost_logged = true;
      sleep_ms(50);
      continue;
    }
    lost_logged = false;
    // Milliseconds since the driver's start, the same for all bytes of one read; as 32 bits it
    // wraps after about 49 days.
    uint32_t stamp = uint32_t(tick_ms() - d.start_tick.load());
    for (int i = 0; i < n; ++i) itf->receiver.feed(buf[i], stamp, uint8_t(itf->index), sink);
  }
}

}  // namespace

Interface& iface(int slot) {
  return slots()[slot];
}

// Waits for room rather than losing a message; it is dropped only when this interface or the whole
// driver is stopping. Without that way out, dongle_close could wait forever in its join.
void rx_put(const uint8_t* msg, int len, const std::atomic<bool>& give_up) {
  DriverState& d = driver_state();
  while (queue_put(d.rx_queue, uint32_t(len), msg) != 0) {
    if (give_up || driver_stopping()) return;
    sleep_ms(1);
  }
  d.rx_arrived.set();
  d.wake.set();
}

DongleCensus dongle_census() {
  DongleTransport& t = dongle_transport();
  std::vector<std::string> list;
  DongleCensus c;
  c.failed = t.list(list) < 0;
  c.inaccessible = t.inaccessible();
  for (const auto& desc : list)
    for (const char* wanted : kDescriptions)
      if (desc.compare(0, std::strlen(wanted), wanted) == 0) {
        // The break counts a device once, even if its description matched both names.
        ++c.dongles;
        break;
      }
  return c;
}

// The interface must be closed: assigning rx_thread while an earlier thread is still joinable
// would terminate the program. A negative open_status tells which step failed: -1 no dongle or
// port, -2 to -6 a line setting, -8 the thread.
int dongle_open(Interface& itf) {
  DongleTransport& t = dongle_transport();
  std::vector<std::string> list;
  if (t.list(list) < 0) {
    itf.open_status = -1;
    return -1;
  }
  itf.listed_description.clear();
  // The first name has priority over the second, whatever the order of the list. Among several
  // matches for one name the last one listed is taken.
  for (const char* wanted : kDescriptions) {
    itf.wanted_description = wanted;
    for (const auto& desc : list)
      if (desc.compare(0, std::strlen(wanted), wanted) == 0) itf.listed_description = desc;
    if (!itf.listed_description.empty()) break;
  }
  itf.wanted_description = kDescriptions[0];
  if (itf.listed_description.empty()) {
    itf.open_status = -1;
    return -1;
  }
  itf.port = t.open(itf.listed_description);
  if (!itf.port) {
    itf.open_status = -1;
    return -1;
  }
  int code = 0;
  DonglePort& p = *itf.port;
  if (p.set_reset_line(true) < 0)
    code = -2;
  else if (p.set_baud_rate(460800) < 0)
    code = -3;
  else if (p.set_8n1() < 0)
    code = -4;
  else if (p.set_timeouts(5000, 1000) < 0)
    code = -5;
  else if (p.set_flow_rts_cts(true) < 0)
    code = -6;
  if (code != 0) {
    p.close();
    itf.port.reset();
    itf.open_status = code;
    return code;
  }
  p.set_latency(2);
  // The receiver must be cleared and rx_stop lowered before the thread starts, or it would go on
  // from an old partial frame or end at once.
  itf.receiver.reset();
  itf.rx_stop = false;
  try {
    itf.rx_thread = std::thread(receive_loop, &itf);
  } catch (const std::system_error&) {
    p.close();
    itf.port.reset();
    itf.open_status = -8;
    return -8;
  }
  itf.open_status = 0;
  return 0;
}

// Goes through every step even after a failure and returns the first error: if both flow control
// and close fail, the result is -9. Closing an interface that has no port gives 0.
int dongle_close(Interface& itf) {
  if (!itf.port) return 0;
  int code = 0;
  if (itf.port->set_flow_rts_cts(false) < 0) code = -9;
  if (itf.port->release_second_line() < 0 && code == 0) code = -10;
  // The order matters: the flag is set before the interrupt so that the woken read sees it, and
  // the thread is joined before the port it reads from goes away.
  itf.rx_stop = true;
  itf.port->interrupt();
  if (itf.rx_thread.joinable()) itf.rx_thread.join();
  if (itf.port->close() < 0 && code == 0) code = -11;
  itf.port.reset();
  itf.open_status = code != 0 ? code : -1;
  return code;
}

// Returns 1 when the whole frame was written, -1 on a failed or short write, -2 without a port and
// -3 for a bad length.
int link_send(int slot, uint8_t type, const uint8_t* payload, int n, bool with_crc) {
  if (n < 0 || n > LINK_PAYLOAD_MAX) {
    report_printf("$E qlx_pcom_send %d", n);
    return -3;
  }
  Interface& itf = iface(slot);
  uint8_t frame[LINK_PAYLOAD_MAX + 6];
  // The length byte counts what follows it: a payload of 1 gives 6 in a frame of 7 bytes.
  // LINK_PAYLOAD_MAX must therefore not exceed 250. The CRC covers type and payload and goes high
  // byte first; without it two zero bytes take its place.
  frame[0] = uint8_t(n + 5);
  frame[1] = 0xC2;
  frame[2] = 0x55;
  frame[3] = type;
  if (n > 0) std::memcpy(frame + 4, payload, size_t(n));
  uint16_t crc = with_crc ? crc16_cms(frame + 3, size_t(n + 1)) : 0;
  frame[4 + n] = uint8_t(crc >> 8);
  frame[5 + n] = uint8_t(crc);
  if (!itf.port) {
    ++itf.send_errors;
    return -2;
  }
  int r = itf.port->write(frame, n + 6);
  if (r == n + 6) {
    ++itf.tx_frames;
    return 1;
  }
  itf.port->purge();
  ++itf.send_errors;
  if (r < 0)
    report_printf("$E Interface %d Send %d Bytes", slot, n + 6);
  else
    report_printf("$E Interface %d Send %d->%d Bytes", slot, n + 6, r);
  return -1;
}

// The queue is looked at before cancel and deadline, so a message already waiting is delivered
// even when the time is up. buf must hold the largest record, and 0 means time-out.
int rx_take(uint8_t* buf, uint64_t deadline) {
  DriverState& d = driver_state();
  for (;;) {
    uint32_t n = queue_get(d.rx_queue, buf);
    if (n > 0) return int(n);
    if (cancel_requested()) return RES_CANCELED;
    uint64_t now = tick_ms();
    if (now >= deadline) return 0;
    d.rx_arrived.wait(int64_t(deadline - now));
  }
}

// Messages of other types are taken from the queue and lost, and they do not extend the deadline.
// msg needs room for LINK_MESSAGE_MAX bytes; it and len may be null.
int wait_link_message(uint8_t type, int wait_ms, uint8_t* msg, int* len) {
  uint64_t deadline = tick_ms() + uint64_t(wait_ms < 0 ? 0 : wait_ms);
  uint8_t buf[256];
  for (;;) {
    int n = rx_take(buf, deadline);
    if (n == RES_CANCELED) return RES_CANCELED;
    if (n == 0) return RES_TIMEOUT;
    if (buf[0] != type) continue;
    if (n > LINK_MESSAGE_MAX) return RES_PROTOCOL;
    if (msg) std::memcpy(msg, buf, size_t(n));
    if (len) *len = n;
    return 1;
  }
}

// Pulses the reset line for 20 ms and judges the result by mode: 1 wants some message and then an
// answer to a ready request, -1 wants a status above DONGLE_BAD_STATUS, and other values only the
// pulse itself. The receive thread must be running for the first two, since it is what changes
// status.
int interface_reset(int slot, int mode) {
  Interface& itf = iface(slot);
  // Cleared before the pulse, because the loops below take a changed status as the sign that the
  // dongle has spoken.
  itf.status = DONGLE_NO_MESSAGE;
  itf.send_errors = 0;
  itf.rx_frames = 0;
  itf.tx_frames = 0;
  int result;
  if (!itf.port) {
    result = -2;
  } else {
    itf.port->set_reset_line(true);
    sleep_ms(20);
    result = itf.port->set_reset_line(false) < 0 ? -1 : 1;
  }
  if (result == 1 && mode == 1) {
    int i = 0;
    while (i < 300 && itf.status == DONGLE_NO_MESSAGE) {
      sleep_ms(1);
      ++i;
    }
    result = -1;
    if (itf.status != DONGLE_NO_MESSAGE) {
      sleep_ms(10);
      uint8_t zero = 0;
      link_send(slot, LINK_READY_REQ, &zero, 1, true);
      if (wait_link_message(LINK_READY_ACK, 300) == 1) result = 1;
    }
  } else if (result == 1 && mode == -1) {
    int i = 0;
    while (i < 1000 && itf.status <= DONGLE_BAD_STATUS) {
      sleep_ms(1);
      ++i;
    }
    result = -1;
    if (itf.status > DONGLE_BAD_STATUS) {
      sleep_ms(10);
      result = 1;
    }
  }
  if (result == 1) {
    itf.open_status = 0;
  } else {
    report_printf("$E Reset Interface %d: Error: %d", slot, result);
    itf.open_status = 1;
  }
  return result;
}

// With fresh false the flags, net and serial arguments are ignored and the values kept from the
// last fresh setup are sent again.
int dongle_setup(int slot, bool fresh, bool report, int flags, int net, int serial) {
  Interface& itf = iface(slot);
  if (itf.open_status != 0) {
    report_printf("$E Interface %d: No Connection", slot);
    return RES_FAILED;
  }
  if (fresh) {
    itf.seq = 0;
    itf.net = uint8_t(net);
    itf.target_serial = uint32_t(serial) & 0xFFFFFF;
    itf.setup_flags = uint8_t(flags);
  }
  uint8_t k[8] = {itf.setup_flags,
                  0,
                  itf.net,
                  uint8_t(itf.target_serial >> 16),
                  uint8_t(itf.target_serial >> 8),
                  uint8_t(itf.target_serial),
                  0,
                  0};
  link_send(slot, LINK_SETUP, k, 8, false);
  int r = wait_link_message(LINK_ACK, 200);
  if (r == RES_CANCELED) return r;
  // Any failure other than a cancel is returned as a time-out; report decides only whether this
  // one is written out.
  if (r != 1) {
    if (report) report_printf("$E Dongle Setup (Interface %d)", slot);
    return RES_TIMEOUT;
  }
  return 1;
}

void interface_list() {
  DriverState& d = driver_state();
  int count = d.interface_count;
  report_try_printf("$F*:%d", count);
  for (int i = 0; i < count; ++i) {
    Interface& itf = iface(i);
    // The values are loaded one after another while the receive thread may be counting, so one
    // line need not show a single instant.
    report_try_printf("$F%d N:'%s' T:%d #:$%X V:$%X F:%d E:%u R:%u X:%u", i,
                      itf.listed_description.c_str(), itf.status.load(), itf.dongle_serial.load(),
                      unsigned(itf.version.load()), itf.band_mhz.load(), itf.send_errors.load(),
                      itf.rx_frames.load(), itf.tx_frames.load());
  }
}

}  // namespace qlx
