// The shell's copy of the driver's device list, kept from "$H" lines.
#include <cstdlib>
#include <cstring>

#include "driver/client/report_fields.h"
#include "driver/client/report_parts.h"

namespace qlx {

// The largest of the decimal signal values (one per interface) and its position.
static void best_signal(const char* r, uint8_t& best, int8_t& where) {
  long top = 0;
  where = -1;
  char* end;
  for (int i = 0; *r; i++) {
    long v = std::strtol(r, &end, 10);
    if (end == r) break;
    if (v > top) {
      top = v;
      where = int8_t(i);
    }
    r = end;
  }
  best = uint8_t(top > 255 ? 255 : top);
}

void device_list_line(ClientState& cs, const char* text) {
  ReportFields f;
  report_fields(text, f);
  DeviceMirror& m = cs.devices;
  if (f.count > 0 && f.tag[0] == '*') {
    int count = int(f.num(0));
    if (count < 0) count = 0;
    if (count >= LISTED_MAX) count = LISTED_MAX - 1;
    if (count != m.listed_count) {
      m.listed_count = count;
      m.list_changed = LIST_COUNT_CHANGED;
    }
    if (count == 0) m.list_complete = true;
    return;
  }
  // index, N, #, age, R, A, E
  long index = f.num(0, -1);
  if (index < 0 || index >= LISTED_MAX) return;
  {
    std::lock_guard<std::mutex> g(m.lock);
    ListedDevice& d = m.entries[index];
    d.net = uint8_t(f.num(1));
    uint32_t serial = uint32_t(f.num(2));
    if (serial != d.serial) {
      d.name_loaded = false;
      d.name[0] = 0;
      m.list_changed |= LIST_REBUILD;
    }
    d.serial = serial;
    d.age = int(f.num(3));
    best_signal(f.str(4), d.best_signal, d.best_interface);
    d.addressed_interface = int(f.num(5, -1));
    d.hello_status = uint8_t(f.num(6));
  }
  // Complete only once the last entry is in place.
  if (index + 1 == m.listed_count) m.list_complete = true;
}

}  // namespace qlx
