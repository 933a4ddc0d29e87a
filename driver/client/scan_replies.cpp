// Replies of the sensor-bus scans, sent by the selected device as "$T" texts:
// "#SSSSSS $<letter>...".
#include <cstdlib>
#include <cstring>

#include "common/core/program_side.h"
#include "driver/client/report_parts.h"

namespace qlx {

namespace {

// A reading position in a zero-terminated reply. Its steps stop at the terminator, so a reply that
// is cut short yields zeros instead of reading on.
struct Cursor {
  const char* p;
  // Skips n characters, never past the end.
  void skip(int n) {
    while (n-- > 0 && *p) p++;
  }
  // Without digits the result is 0 and the position does not move.
  long dec() {
    char* e;
    long v = std::strtol(p, &e, 10);
    p = e;
    return v;
  }
  unsigned long hex() {
    char* e;
    unsigned long v = std::strtoul(p, &e, 16);
    p = e;
    return v;
  }
  // Skips c when it is next.
  void expect(char c) {
    if (*p == c) p++;
  }
};

// Ends the scan with an error text. State -1 makes scan_reply ignore further replies until the
// state is 0 again. strncpy may leave a long text unterminated, hence the explicit zero.
void fail(ScanResults& s, const char* why, bool with_beep) {
  std::strncpy(s.scan_error, why, SCAN_ERROR_MAX);
  s.scan_error[SCAN_ERROR_MAX] = 0;
  s.scan_state = -1;
  if (with_beep) program_side().beep(Beep::Stop);
}

// Reads one numbered record: "#00012F $A #0:5 6" puts 5 and 6 into the first values of record 0,
// and values missing from the text become 0.
void record_reply(ScanResults& s, const char* t, bool as_a) {
  Cursor c{t + 10};
  c.skip(1);
  c.expect('#');
  long n = c.dec();
  c.expect(':');
  // Records must arrive in order from 0. A repeated number or one after a gap is ignored and not
  // counted, so lost records show up in the later count check.
  if (n != s.records_received || n > SCAN_MAX - 1) return;
  ScanRecord& r = s.records[n];
  if (as_a) {
    for (long& v : r.values) v = c.dec();
    r.as_a = true;
    r.index = int(n);
  } else {
    c.skip(1);
    c.expect('I');
    c.skip(1);
    r.i_value = c.dec();
    c.skip(1);
    c.expect('T');
    c.expect(':');
    r.t_value = c.dec();
    r.as_m = true;
  }
  s.records_received++;
}

void sensor_reply(ScanResults& s, const char* t) {
  s.scan_seen = true;
  program_side().beep(Beep::Info);
  // This may be the terminator, since scan_reply guarantees just ten characters; the default case
  // then handles it without using the cursor.
  char digit = t[10];
  Cursor c{t + 11};
  switch (digit) {
    case '1':
    case '4':
      return;
    case '2': {
      const char* d = std::strchr(c.p, '$');
      // A missing '$' gives id 0, which the range test refuses together with a full table.
      unsigned long id = d ? std::strtoul(d + 1, nullptr, 16) : 0;
      if (id < 1 || id > 0xFFFF || s.sensors_stored >= SCAN_MAX) {
        s.scan_state = -1;
        return;
      }
      ScannedSensor& x = s.sensors[s.sensors_stored++];
      x = ScannedSensor{};
      x.id = uint32_t(id);
      return;
    }
    case '3': {
      c.skip(1);
      long count = c.dec();
      // The device's own count must match the sensors stored so far, which reveals lost replies.
      if (count != s.sensors_stored) {
        fail(s, "Incomplete Data (Scan), Retry!", true);
        return;
      }
      s.sensors_expected = int(count);
      return;
    }
    case '5': {
      c.skip(2);
      long k = c.dec();
      if (k < 0 || k >= SCAN_MAX || k >= s.sensors_stored) {
        s.scan_state = -1;
        return;
      }
      ScannedSensor& x = s.sensors[k];
      c.skip(3);
      // The id must match the one stored at this index by an earlier '2' reply, so details cannot
      // land on another sensor.
      if (c.hex() != x.id) {
        s.scan_state = -1;
        return;
      }
      c.skip(2);
      x.value_a = c.dec();
      c.skip(2);
      x.value_b = c.dec();
      if (*c.p == '\'') {
        c.p++;
        int i = 0;
        while (*c.p && *c.p != '\'' && static_cast<unsigned char>(*c.p) >= 32) {
          // Characters beyond the limit are dropped but still passed over, so the position reaches
          // the closing quote and the codes after it.
          if (i < DEVICE_NAME_MAX) x.name[i++] = *c.p;
          c.p++;
        }
        x.name[i] = 0;
        if (*c.p == '\'') c.p++;
      }
      if (*c.p == ' ') {
        c.p++;
        x.code_count = 0;
        for (int i = 0; i < 16; i++) {
          // Takes two characters at a time without passing the terminator. "0A1F" gives 10 and 31;
          // "0A1" gives only 10, because a lone digit ends the loop.
          char h[3] = {c.p[0], c.p[0] ? c.p[1] : char(0), 0};
          char* e;
          unsigned long v = std::strtoul(h, &e, 16);
          if (e != h + 2) break;
          x.code[i] = uint8_t(v);
          x.code_count++;
          c.p += 2;
        }
      }
      if (k == s.sensors_stored - 1) {
        s.scan_state = 1;
        program_side().beep(Beep::Default);
      }
      return;
    }
    default:
      fail(s, t + 8, true);
  }
}

}  // namespace

void scan_reply(ClientState& cs, const char* t) {
  ScanResults& s = cs.scan;
  // Ten characters ensure that the letter at t[9] exists.
  if (t[0] != '#' || std::strlen(t) < 10 || t[8] != '$') return;
  if (s.scan_state != 0) return;
  // Without a hook the serial is -1, and every reply is ignored.
  long selected = cs.hooks.selected_serial ? cs.hooks.selected_serial() : -1;
  char* e;
  unsigned long serial = std::strtoul(t + 1, &e, 16);
  if (e == t + 1 || selected < 0 || serial != static_cast<unsigned long>(selected)) return;

  // Held until return, so the helpers below change the results under this lock and must not take
  // it again.
  std::lock_guard<std::mutex> g(s.lock);
  switch (t[9]) {
    case 'A':
      record_reply(s, t, true);
      return;
    case 'M':
      record_reply(s, t, false);
      return;
    case 'S': {
      if (s.records_received <= 0) return;
      long count = std::strtol(t + 10, nullptr, 10);
      if (count == s.records_received) {
        s.records_total = int(count);
        // Counting restarts so that the next run of records fills the same entries from 0; 'X'
        // then compares that run with the total kept here.
        s.records_received = 0;
      } else {
        fail(s, "Incomplete Data, Retry!", true);
      }
      return;
    }
    case 'X':
      if (s.records_received == s.records_total) {
        s.scan_state = 1;
        program_side().beep(Beep::Default);
      } else {
        fail(s, "Incomplete Data, Retry!", true);
      }
      return;
    case 'E': {
      const char* msg = t + 10;
      // Skips the separator after the letter; an empty message stays empty.
      if (*msg) msg++;
      fail(s, msg, true);
      return;
    }
    case 'T':
      sensor_reply(s, t);
      return;
    default:
      // An unexpected reply becomes the error text itself, from its '$' on.
      fail(s, t + 8, true);
  }
}

}  // namespace qlx
