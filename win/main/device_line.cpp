/*
 * Builds the text of one device list row by appending optional parts in a fixed order; a station
 * entry returns early with just its serial number and bar.
 */
#include "win/main/device_line.h"

#include <cstdio>

namespace qlx {
namespace {
void append_int(std::string& out, const char* fmt, int v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, fmt, v);
  out += buf;
}
}  // namespace

std::string device_line_text(const ShellDevice& d, int dongle_count, const std::string& bar) {
  char buf[96];
  if (d.net == STATION_NET) {
    std::snprintf(buf, sizeof buf, "(HN4V)[#%06X] %s", d.serial & 0xFFFFFFu, bar.c_str());
    return buf;
  }
  std::snprintf(buf, sizeof buf, "[%02X:#%06X] %s", d.net, d.serial & 0xFFFFFFu, bar.c_str());
  std::string line = buf;
  if (d.age > 16) append_int(line, "(-%d)", d.age);
  // Interface numbers appear only with more than one dongle: best 0 and addressed 1 give " (B0
  // A1)", and a negative number is left out.
  if (dongle_count > 1) {
    line += " (";
    if (d.best_interface >= 0) append_int(line, "B%d", d.best_interface);
    if (d.addressed_interface >= 0) append_int(line, " A%d", d.addressed_interface);
    line += ")";
  }
  line += device_flags_text(d.hello_status);
  if (!d.name.empty()) line += " '" + d.name + "'";
  return line;
}

}  // namespace qlx
