/*
 * Answers a logger's text commands from its settings: text_command_reply picks the handler, and
 * the scan helpers turn the sensor lists into reply lines. The number a scan prints after # is a
 * list index; cw takes the same 1-wire index to store a position, which a later cs then shows.
 */
#include "sim/logger/bus_scan.h"

#include <cstdio>
#include <cstdlib>

namespace qlx::sim {
namespace {

std::string fmt(const char* f, auto... a) {
  char buf[200];
  std::snprintf(buf, sizeof buf, f, a...);
  return buf;
}

std::vector<std::string> scan_2wire(const LoggerSettings& spec, bool details) {
  std::vector<std::string> out;
  out.push_back("$T1 Scan W2 Bus...");
  for (const BusSensor2W& s : spec.bus2w) out.push_back(fmt("$T2 Adr:$%04X", s.address));
  out.push_back(fmt("$T3 %d", int(spec.bus2w.size())));
  for (size_t i = 0; i < spec.bus2w.size(); ++i) {
    const BusSensor2W& s = spec.bus2w[i];
    // Sensors without details still count in $T2 and $T3; i runs on over them, so the $T5 numbers
    // may have gaps.
    if (!s.details) continue;
    std::string line = fmt("$T5 #%d A$%04X K%d P%d", int(i), s.address, s.kind, s.position);
    if (details) {
      line += "'" + s.description.substr(0, 20) + "'";
      if (s.coeffs.size() == 16) {
        line += ' ';
        for (uint8_t b : s.coeffs) line += fmt("%02X", b);
      }
    }
    out.push_back(line);
  }
  if (spec.bus2w.empty()) out.push_back("$E No W2 Sensors");
  return out;
}

std::vector<std::string> scan_1wire(const LoggerSettings& spec) {
  std::vector<std::string> out;
  if (spec.bus1w.empty()) {
    out.push_back("$E No DS Sensors");
    return out;
  }
  for (size_t i = 0; i < spec.bus1w.size(); ++i) {
    const uint8_t* id = spec.bus1w[i].id;
    out.push_back(fmt("$A #%d:%d %d %d %d %d %d %d %d", int(i), id[0], id[1], id[2], id[3], id[4],
                      id[5], id[6], id[7]));
  }
  out.push_back(fmt("$S%d", int(spec.bus1w.size())));
  for (size_t i = 0; i < spec.bus1w.size(); ++i)
    out.push_back(
        fmt("$M #%d: I:%d T:%d", int(i), spec.bus1w[i].position, spec.bus1w[i].temp_centi));
  out.push_back("$X");
  return out;
}

}  // namespace

std::vector<std::string> text_command_reply(LoggerSettings& spec, const std::string& text) {
  // Only leading spaces are dropped: "tl " with a trailing one matches no scan and gets the OK
  // reply at the end.
  size_t b = text.find_first_not_of(' ');
  std::string cmd = b == std::string::npos ? "" : text.substr(b);
  if (cmd == "tl2") return scan_2wire(spec, true);
  if (cmd == "tl") return scan_2wire(spec, false);
  if (cmd == "cs") return scan_1wire(spec);
  if (cmd.rfind("cw", 0) == 0) {
    int n = -1, pos = 0;
    // "cw2,5" needs at least three sensors and sets the third to position 5; a missing part or an
    // index out of range changes nothing.
    if (std::sscanf(cmd.c_str() + 2, "%d,%d", &n, &pos) == 2 && n >= 0 &&
        n < int(spec.bus1w.size())) {
      spec.bus1w[size_t(n)].position = pos;
      return {fmt("DS #%d: Pos. %d stored", n, pos)};
    }
    return {"$E Bad DS Sensor Number"};
  }
  return {fmt("Cmd '%s' OK", cmd.substr(0, 60).c_str())};
}

}  // namespace qlx::sim
