/*
 * Turns the JSON entries of a world into simulated loggers and supplies those of the built-in
 * world. sim_loggers_register must run before a world with loggers is built: it registers the
 * factory for the kind "logger" and the hook that adds the built-in entries. Both sources then
 * take one path, in which logger_settings_from_json checks an entry and fills a LoggerSettings,
 * and the factory hands that to a new SimLogger. Missing keys leave the defaults the structs
 * declare, apart from a few filled in here, such as the name and the channels.
 */
#include "sim/logger/logger_world.h"

#include <stdexcept>

#include "sim/dongle/world.h"
#include "sim/logger/sim_logger.h"

namespace qlx::sim {
namespace {

using nlohmann::json;

// Integers go through json_number, so they may be strings such as "0x23", which real does not
// accept.
long long num(const json& j, const char* key, long long fallback) {
  return json_number(j, key, fallback);
}
// A missing key and a value of the wrong type both give the fallback without an error: a quoted
// "2.5" is not read here, nor is 1 as a flag below.
double real(const json& j, const char* key, double fallback) {
  return j.contains(key) && j[key].is_number() ? j[key].get<double>() : fallback;
}
bool flag(const json& j, const char* key, bool fallback) {
  return j.contains(key) && j[key].is_boolean() ? j[key].get<bool>() : fallback;
}
std::string text(const json& j, const char* key, const std::string& fallback) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : fallback;
}

// Two digits make a byte, so "0A1" gives just 0x0A and the odd last digit is dropped. std::stoul
// throws for a pair such as "zz".
std::vector<uint8_t> hex_bytes(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}

SimChannel channel_from_json(const json& c) {
  SimChannel ch;
  ch.physkan = int(num(c, "type", ch.physkan));
  ch.unit = text(c, "unit", ch.unit);
  ch.base = float(real(c, "base", ch.base));
  ch.swing = float(real(c, "swing", ch.swing));
  ch.alarm_hi = float(real(c, "alarm_hi", ch.alarm_hi));
  ch.alarm_low = float(real(c, "alarm_low", ch.alarm_low));
  ch.action = int(num(c, "action", ch.action));
  ch.src_index = int(num(c, "src_index", ch.src_index));
  ch.sno24 = uint32_t(num(c, "sno24", ch.sno24));
  ch.id = uint16_t(num(c, "id", ch.id));
  return ch;
}

}  // namespace

LoggerSettings logger_settings_from_json(const json& j) {
  LoggerSettings s;
  if (!j.is_object()) throw std::runtime_error("a logger entry must be an object");
  // Frames carry addresses in 3 bytes, so the serial is cut to 24 bits before the zero test:
  // 0x1000000 becomes 0 and is refused like a missing one.
  s.serial = uint32_t(num(j, "serial", 0)) & 0xFFFFFF;
  if (s.serial == 0) throw std::runtime_error("a logger needs a serial number");
  s.net = uint8_t(num(j, "net", s.net));
  s.device_type = int(num(j, "device_type", s.device_type));
  s.fw_version = int(num(j, "fw_version", s.fw_version));
  s.arm_version = uint32_t(num(j, "arm_version", s.arm_version));
  char dflt[24];
  std::snprintf(dflt, sizeof dflt, "Logger %06X", s.serial);
  s.name = text(j, "name", dflt);
  s.period_2sec = int(num(j, "period_2sec", s.period_2sec));
  s.period_alarm = int(num(j, "period_alarm", s.period_alarm));
  s.hkd_reload = int(num(j, "hkd_reload", s.hkd_reload));
  s.hk_bits = int(num(j, "hk_bits", s.hk_bits));
  s.memory_mode = int(num(j, "memory_mode", s.memory_mode));
  s.gsm_type = int(num(j, "gsm_type", s.gsm_type));
  s.gsm_mode = int(num(j, "gsm_mode", s.gsm_mode));
  s.parsize = int(num(j, "parsize", s.parsize));
  if (j.contains("channels")) {
    const json& c = j["channels"];
    // A bare count makes default channels told apart by their base: 3 gives 18, 19 and 20. The
    // loop stops at 48, so a count of 60 gives 48 channels, whereas a list of 60 reaches the check
    // below and throws.
    if (c.is_number()) {
      for (int i = 0; i < c.get<int>() && i < 48; ++i) {
        SimChannel ch;
        ch.base = 18.0f + float(i);
        s.channels.push_back(ch);
      }
    } else if (c.is_array()) {
      for (const json& e : c) s.channels.push_back(channel_from_json(e));
    } else {
      throw std::runtime_error("\"channels\" must be a count or a list");
    }
  } else {
    // Without the key the logger gets two channels, the default one and a %rH channel swinging 10
    // around 55; an empty list or a count of 0 gives none.
    s.channels = {SimChannel{}, SimChannel{3, "%rH", 55.0f, 10.0f}};
  }
  if (s.channels.size() > 48) throw std::runtime_error("a logger has at most 48 channels");
  s.memory_size = uint32_t(num(j, "memory_size", s.memory_size));
  if (s.memory_size < 1024) throw std::runtime_error("\"memory_size\" must be at least 1024");
  // fill may exceed memory_size, which stands for a wrapped memory, so the two are not compared.
  s.fill = uint32_t(num(j, "fill", s.fill));
  s.read_pos = uint32_t(num(j, "read_pos", s.read_pos));
  s.remote_block = flag(j, "remote_block", s.remote_block);
  s.record_live = flag(j, "record_live", s.record_live);
  s.battery_total = uint32_t(num(j, "battery_total", s.battery_total));
  s.energy_ticks = uint32_t(num(j, "energy_ticks", s.energy_ticks));
  s.battery_mv = int(num(j, "battery_mv", s.battery_mv));
  s.temp_centi = int(num(j, "temp_centi", s.temp_centi));
  s.info_code = int(num(j, "info_code", s.info_code));
  s.clock_drift_ppm = real(j, "clock_drift_ppm", s.clock_drift_ppm);
  s.clock_offset_s = int(num(j, "clock_offset_s", s.clock_offset_s));
  s.clock_lost = flag(j, "clock_lost", s.clock_lost);
  s.boot_mode = flag(j, "boot_mode", s.boot_mode);
  s.alarm = flag(j, "alarm", s.alarm);
  s.radio_off = flag(j, "radio_off", s.radio_off);
  s.silent = flag(j, "silent", s.silent);
  s.wake_period_ms = int(num(j, "wake_period_ms", s.wake_period_ms));
  s.text_every = int(num(j, "text_every", s.text_every));
  s.message_every = int(num(j, "message_every", s.message_every));
  s.live_values = flag(j, "live_values", s.live_values);
  s.beacon_limit = int(num(j, "beacon_limit", s.beacon_limit));
  s.clear_ack_after_ms = int(num(j, "clear_ack_after_ms", s.clear_ack_after_ms));
  s.measure_seconds = int(num(j, "measure_seconds", s.measure_seconds));
  if (j.contains("signal")) {
    if (!j["signal"].is_array()) throw std::runtime_error("\"signal\" must be a list per dongle");
    // A given list replaces the default pair; without clear its values would land behind 200 and
    // 150 and so belong to later dongles.
    s.signal.clear();
    for (const json& v : j["signal"]) s.signal.push_back(v.get<int>());
  }
  if (j.contains("bus2w"))
    for (const json& e : j["bus2w"]) {
      BusSensor2W b;
      b.address = uint16_t(num(e, "address", 0));
      b.kind = int(num(e, "kind", b.kind));
      b.position = int(num(e, "position", b.position));
      b.description = text(e, "description", "");
      b.details = flag(e, "details", true);
      // A scan prints coefficients only when there are 16 bytes, so the text needs 32 digits;
      // other lengths load without an error but do not appear.
      b.coeffs = hex_bytes(text(e, "coeffs", ""));
      s.bus2w.push_back(b);
    }
  if (j.contains("bus1w"))
    for (const json& e : j["bus1w"]) {
      BusSensor1W b;
      if (e.contains("id") && e["id"].is_array())
        for (size_t i = 0; i < 8 && i < e["id"].size(); ++i) b.id[i] = e["id"][i].get<uint8_t>();
      b.position = int(num(e, "position", b.position));
      b.temp_centi = int(num(e, "temp_centi", b.temp_centi));
      s.bus1w.push_back(b);
    }
  if (j.contains("par")) {
    if (!j["par"].is_object()) throw std::runtime_error("\"par\" must map field keys to values");
    // Values are kept as text. dump would put quotes around a string, so strings are taken as they
    // are, while the number 1800 becomes "1800".
    for (const auto& [key, v] : j["par"].items())
      s.par.emplace_back(key, v.is_string() ? v.get<std::string>() : v.dump());
    // A trial run on a throwaway node: an unknown key or unfitting value is reported by name while
    // the settings are read. Only the texts in s.par are kept.
    DNode probe;
    std::string bad;
    if (!par_values_apply(probe, s.par, &bad))
      throw std::runtime_error("\"par\": no field or no fitting value for \"" + bad + "\"");
  }
  // Like the signal values, these are read with get, which throws for a string instead of
  // converting it.
  if (j.contains("lose_reads"))
    for (const json& v : j["lose_reads"]) s.lose_reads.push_back(v.get<uint32_t>());
  s.refuse_param_writes = int(num(j, "refuse_param_writes", s.refuse_param_writes));
  s.seed = uint32_t(num(j, "seed", s.seed));
  return s;
}

// What a GSM logger in the field holds: a server it calls every hour, a modem without a
// PIN, a fixed LAN address; the minimum temperature is not a whole degree.
json gsm_gateway_network() {
  // This map goes through the same "par" check as one from a world file, so a key that
  // par_values_apply does not know would make the gateway's entry throw.
  return {{"gsm_etal.gsm_periode2", 1800},
          {"gsm_etal.gsm_offset", 150},
          {"gsm_etal.gsm_bits", 0x23},
          {"gsm_etal.gsm_mintemp", -1550},
          {"gsm_etal.gmt_offset1", 37},
          {"gsm_etal.gsm_pin", 65535},
          {"gsm_etal.tcp_port", 80},
          {"gsm_etal.tcp2_port", 8080},
          {"gsm_etal.listen_port", 5000},
          {"gsm_etal.global_flags", 3},
          {"gsm_etal.global_active", 257},
          {"gsm_etal.gprs_apn", "internet.m2m"},
          {"gsm_etal.pppuser", "gprs"},
          {"gsm_etal.ppppass", "gprs-7731"},
          {"gsm_etal.webhost", "server.example.net"},
          {"gsm_etal.webscript", "/qlx/device.php"},
          {"gsm_etal.cmdscript", "/qlx/cmd.php"},
          {"gsm_etal.receiver_mail", "sync=1"},
          {"gsm_etal.api_key", "K7Q2-LX93-B201"},
          {"gsm_etal.FixIP", "0xC0A80A14"},
          {"gsm_etal.Netmask", "0xFFFFFF00"},
          {"gsm_etal.Gateway", "0xC0A80A01"},
          {"gsm_etal.Dns", "0xC0A80A01"},
          {"gsm_etal.lan_bits", 0}};
}

// Builds five loggers in the form a world file uses, so they pass the same checks. Some numbers
// depend on each other: the cold store's fill of 90000 exceeds its 65536 bytes, so addresses below
// 24464 are gone, its read position of 20000 among them. The field station has used 612000000 of
// the default 720000000 ticks, or 85 %.
json builtin_loggers_json() {
  // Action 5 sets bits 0 and 2, so this channel is logged and checked for alarms; hum names no
  // action and keeps 1, logged only.
  json temp = {{"type", 2},        {"unit", "oC"},     {"base", 21.0}, {"swing", 3.0},
               {"alarm_hi", 30.0}, {"alarm_low", 5.0}, {"action", 5}};
  json hum = {{"type", 3}, {"unit", "%rH"}, {"base", 55.0}, {"swing", 12.0}};
  json w2 = {{"type", 140}, {"unit", "oC"}, {"base", 12.5}, {"swing", 1.0}, {"sno24", 0x0A11}};
  json ds = {{"type", 155}, {"unit", "oC"}, {"base", 4.0}, {"swing", 0.5}};
  // In the brace lists below, nlohmann::json makes an object when every element is a pair led by a
  // string, otherwise an array. One added element that breaks the pattern turns the whole entry
  // into an array without a compile error.
  json loggers = json::array();
  // A climate logger of the office, half full, read out now and then.
  loggers.push_back({{"kind", "logger"},
                     {"serial", "0x00A101"},
                     {"net", 1},
                     {"name", "Office Climate"},
                     {"device_type", 210},
                     {"fw_version", "0x23"},
                     {"channels", {temp, hum}},
                     {"memory_size", 262144},
                     {"fill", 120000},
                     {"read_pos", 80000},
                     {"period_2sec", 300},
                     {"signal", {210, 150}},
                     {"message_every", 6},
                     {"record_live", true},
                     {"par", {{"os.koeffs[0]", 1.0125}, {"os.koeffs[1]", 0.50000012}}}});
  // A cold store whose memory has wrapped (overwrites the oldest data).
  loggers.push_back(
      {{"kind", "logger"},
       {"serial", "0x00A102"},
       {"net", 1},
       {"name", "Cold Store"},
       {"device_type", 230},
       {"fw_version", "0x31"},
       {"channels", {ds, ds, ds}},
       {"memory_mode", 1},
       {"memory_size", 65536},
       {"fill", 90000},
       {"read_pos", 20000},
       {"period_2sec", 60},
       {"signal", {120, 190}},
       {"bus1w",
        {{{"id", {40, 170, 3, 17, 5, 0, 0, 91}}, {"position", 5}, {"temp_centi", 412}},
         {{"id", {40, 22, 200, 1, 9, 0, 0, 33}}, {"position", -1}, {"temp_centi", 388}},
         {{"id", {40, 81, 19, 77, 2, 0, 0, 140}}, {"position", 2}, {"temp_centi", 405}}}}});
  // A field station in alarm, with 2-wire bus sensors and a weak battery.
  loggers.push_back(
      {{"kind", "logger"},
       {"serial", "0x00A103"},
       {"net", 1},
       {"name", "Field Station"},
       {"device_type", 221},
       {"fw_version", "0x40"},
       {"arm_version", 117},
       {"channels", {w2, w2, w2, temp}},
       {"alarm", true},
       {"battery_mv", 2950},
       {"energy_ticks", 612000000},
       {"fill", 30000},
       {"signal", {95, 0}},
       {"message_every", 3},
       {"text_every", 7},
       {"bus2w",
        {{{"address", "0x0A11"},
          {"kind", 256},
          {"position", 1},
          {"description", "PT1K Soil 10cm"},
          {"coeffs", "0102030405060708090A0B0C0D0E0F10"}},
         {{"address", "0x0A12"}, {"kind", 2304}, {"position", 2}, {"description", "HiPrec Air"}},
         {{"address", "0x0B20"}, {"kind", 768}, {"position", -1}, {"details", false}}}}});
  // A GSM logger that also collects a remote logger's data.
  loggers.push_back({{"kind", "logger"},
                     {"serial", "0x00B201"},
                     {"net", 2},
                     {"name", "GSM Gateway"},
                     {"device_type", 150},
                     {"fw_version", "0x52"},
                     {"gsm_type", 1},
                     {"gsm_mode", 2},
                     {"channels", {temp, hum, temp}},
                     {"remote_block", true},
                     {"fill", 60000},
                     {"info_code", 3},
                     {"signal", {0, 180}},
                     {"par", gsm_gateway_network()}});
  // A logger left in its boot loader after an interrupted update.
  loggers.push_back({{"kind", "logger"},
                     {"serial", "0x00B202"},
                     {"net", 2},
                     {"name", "Boot Mode"},
                     {"device_type", 200},
                     {"fw_version", "0x12"},
                     {"channels", 1},
                     {"boot_mode", true},
                     {"fill", 0},
                     {"clock_lost", true},
                     {"signal", {160, 140}}});
  return loggers;
}

void sim_loggers_register() {
  // The flag makes further calls do nothing; a second pass would hand over the hook again and
  // could put the same loggers into the built-in world twice.
  static bool done = false;
  if (done) return;
  done = true;
  // Each entry gets its own SimLogger, which is given the air's present time. Errors thrown for a
  // bad entry pass through the factory to its caller.
  register_device_kind("logger", [](const json& spec, World& world) {
    return std::unique_ptr<AirDevice>(
        new SimLogger(logger_settings_from_json(spec), world.air().now()));
  });
  extend_builtin_world([](json& w) {
    // Entries are appended behind devices already listed; operator[] creates a missing "devices"
    // key as null, which push_back turns into an array.
    for (const json& l : builtin_loggers_json()) w["devices"].push_back(l);
  });
}

}  // namespace qlx::sim
