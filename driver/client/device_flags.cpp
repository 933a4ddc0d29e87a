/*
 * Turns a status byte into list words: bit 0x80 selects the recording and alarm marks, while other
 * nonzero values print as a number.
 */
#include "driver/client/device_flags.h"

#include <cstdio>

namespace qlx {

std::string device_flags_text(uint8_t s) {
  std::string out;
  if (s & 0x80) {
    if (!(s & 0x40)) out += (s & 0x04) ? " **" : " *";
    if (s & 0x10)
      out += " <ALARM>";
    else if (s & 0x08)
      out += " (Alarm)";
  } else if (s != 0) {
    char buf[24];
    std::snprintf(buf, sizeof buf, " <<BOOT(%d)>>", s);
    out += buf;
  }
  return out;
}

}  // namespace qlx
