/*
 * Turns beacon lines and JSON objects into Beacon values, and reads measurements out of a beacon's
 * text. beacon_from_json reads the form that beacon_json writes, and both ways in refuse a serial
 * of 0. The status tests and text searches keep no state between calls.
 */
#include "tools/qlx_ctl/beacon_report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "driver/client/report_fields.h"

namespace qlx::ctl {

// Fields are taken by position; only the first tag, the eighth and the count are checked. Serial,
// net, status and command are masked to their width, so a larger number is cut, not refused.
std::optional<Beacon> parse_beacon_line(const char* fields, int64_t time_ms) {
  ReportFields f;
  report_fields(fields, f);
  // #, N, I, R, E, C, M, T
  if (f.count < 8 || f.tag[0] != '#' || f.tag[7] != 'T') return std::nullopt;
  Beacon b;
  b.serial = uint32_t(f.num(0)) & 0xFFFFFF;
  b.net = int(f.num(1)) & 0xFF;
  b.dongle = int(f.num(2));
  b.signal = int(f.num(3));
  b.status = int(f.num(4)) & 0xFF;
  b.command = int(f.num(5)) & 0xFF;
  b.message_id = int(f.num(6));
  b.text = f.str(7);
  b.time_ms = time_ms;
  if (b.serial == 0) return std::nullopt;
  return b;
}

nlohmann::json beacon_json(const Beacon& b) {
  char sno[8], net[4];
  std::snprintf(sno, sizeof sno, "%06X", b.serial & 0xFFFFFFu);
  std::snprintf(net, sizeof net, "%02X", unsigned(b.net & 0xFF));
  return {{"type", "beacon"},     {"serial", sno},
          {"net", net},           {"dongle", b.dongle},
          {"signal", b.signal},   {"status", b.status},
          {"command", b.command}, {"message_id", b.message_id},
          {"text", b.text},       {"time_ms", b.time_ms}};
}

// Accepts one to six hex digits and nothing after them: "12G" fails because end stops at the G. A
// missing key or a value that is no string throws, which the caller's try turns into nullopt.
static bool hex_field(const nlohmann::json& j, const char* key, uint32_t& out) {
  const std::string t = j.at(key).get<std::string>();
  char* end = nullptr;
  out = uint32_t(std::strtoul(t.c_str(), &end, 16));
  return !t.empty() && t.size() <= 6 && !*end;
}

std::optional<Beacon> beacon_from_json(const nlohmann::json& j) {
  if (!j.is_object() || j.value("type", "") != "beacon") return std::nullopt;
  try {
    Beacon b;
    uint32_t net = 0;
    // hex_field lets six digits through, so net needs its own limit of one byte.
    if (!hex_field(j, "serial", b.serial) || !hex_field(j, "net", net) || net > 0xFF)
      return std::nullopt;
    b.net = int(net);
    b.dongle = j.at("dongle").get<int>();
    b.signal = j.at("signal").get<int>();
    b.status = j.at("status").get<int>();
    b.command = j.at("command").get<int>();
    b.message_id = j.at("message_id").get<int>();
    b.text = j.at("text").get<std::string>();
    b.time_ms = j.at("time_ms").get<int64_t>();
    if (b.serial == 0) return std::nullopt;
    return b;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Bit 7: the user firmware runs; a boot loader sends a small code with bit 7 clear.
bool status_boot_loader(int s) {
  // 0x05 is a boot loader, 0x85 is not, and 0 counts as neither.
  return s != 0 && !(s & 0x80);
}
bool status_alarm(int s) {
  // Bit 4 counts only with bit 7 set: 0x90 is an alarm, 0x10 is not.
  return (s & 0x80) && (s & 0x10);
}
bool status_alarm_seen(int s) {
  // Bit 3 is enough here, so 0x88 passes this test but not status_alarm.
  return (s & 0x80) && (s & 0x18);
}
bool status_recording(int s) {
  // Bit 6 set means not recording: 0x80 gives true, 0xC0 false.
  return (s & 0x80) && !(s & 0x40);
}

// Brings the spellings of one unit together so that values compare and group alike; an unknown
// unit passes unchanged.
std::string normal_unit(const std::string& u) {
  if (u == "oC" || u == "°C") return "°C";
  if (u == "oF" || u == "°F") return "°F";
  if (u == "%rH" || u == "%RH" || u == "%rF") return "%";
  return u;
}

std::vector<LiveValue> live_values_of(const std::string& text) {
  // "Ch.1 21.5 oC; Ch.2 48 %rH" gives ch1 with 21.5 °C and ch2 with 48 %. The unit ends at a space
  // or semicolon and may be empty.
  static const std::regex one(R"(Ch\.(\d{1,2}) (-?\d+(?:\.\d+)?) ([^ ;]*))");
  std::vector<LiveValue> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), one); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    int ch = std::atoi(m[1].str().c_str());
    if (ch < 1) continue;
    double v = std::strtod(m[2].str().c_str(), nullptr);
    // A very long run of digits becomes infinity in strtod and is skipped.
    if (!std::isfinite(v)) continue;
    LiveValue lv{"ch" + std::to_string(ch), "Ch." + std::to_string(ch), v, normal_unit(m[3].str())};
    // The first value of a channel wins. The name is rebuilt from the number, so Ch.01 and Ch.1
    // count as the same channel.
    bool seen = false;
    for (const LiveValue& o : out) seen = seen || o.quantity == lv.quantity;
    if (!seen) out.push_back(lv);
  }
  return out;
}

std::optional<double> battery_volts_of(const std::string& text) {
  static const std::regex bat(R"(Bat (\d+(?:\.\d+)?) ?V)");
  std::smatch m;
  if (!std::regex_search(text, m, bat)) return std::nullopt;
  double v = std::strtod(m[1].str().c_str(), nullptr);
  // The pattern takes any number of digits, so the value must be above 0 and at most 100 to count
  // as a voltage.
  if (!std::isfinite(v) || v <= 0 || v > 100) return std::nullopt;
  return v;
}

}  // namespace qlx::ctl
