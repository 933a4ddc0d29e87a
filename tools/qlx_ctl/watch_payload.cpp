/*
 * These functions turn a logger's state or a watch event into MQTT topics and JSON payloads; they
 * keep no state and send nothing. The topic helpers serve both the messages and the discovery
 * documents, so an entity subscribes to exactly the topic its logger publishes on. The templates
 * in the discovery documents read keys that state_json writes, so a key renamed in one place must
 * be renamed in the other. Whatever is published retained for a logger must also be covered by
 * logger_retained_filters, or forgetting it leaves something on the broker.
 */
#include "tools/qlx_ctl/watch_payload.h"

#include <cstdio>
#include <ctime>

#include "driver/client/device_flags.h"

namespace qlx::ctl {
namespace {

std::string dump(const nlohmann::json& j) {
  // Names come from devices in their own code page: a stray byte must not lose the message.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Device identifier, unique ids, discovery topics and forget filters are all made from this one
// text, so changing its form cuts the link to documents already retained.
std::string node_id(uint32_t serial) {
  return "qlx_" + serial_text(serial);
}

// The Home Assistant device class a unit tells.
const char* device_class_of(const std::string& unit) {
  // The comparison is exact, bytes and case alike, so a unit spelled in another way gets no class.
  if (unit == "°C" || unit == "°F" || unit == "K") return "temperature";
  if (unit == "%") return "humidity";
  if (unit == "hPa" || unit == "mbar" || unit == "bar" || unit == "Pa" || unit == "kPa")
    return "pressure";
  if (unit == "V" || unit == "mV") return "voltage";
  if (unit == "mA" || unit == "A") return "current";
  if (unit == "lx") return "illuminance";
  if (unit == "ppm") return "carbon_dioxide";
  // On null the discovery document leaves out device_class; the channel is still published as a
  // plain sensor.
  return nullptr;
}

// Holds what differs between entities; discovery_messages adds the shared keys to config in a
// second pass and builds the topic from component and quantity.
struct Entity {
  std::string component;  // "sensor", "binary_sensor"
  std::string quantity;   // "ch1", "signal", ...
  nlohmann::json config;
};

}  // namespace

std::string serial_text(uint32_t serial) {
  // Six digits and the terminator take seven bytes. The mask keeps the low 24 bits, so 0x1200A101
  // and 0x00A101 both give "00A101".
  char b[8];
  std::snprintf(b, sizeof b, "%06X", serial & 0xFFFFFFu);
  return b;
}

// State, availability and event all lie below root/serial/, which lets a single "#" filter reach
// them.
std::string state_topic(const TopicScheme& t, uint32_t serial) {
  return t.root + "/" + serial_text(serial) + "/state";
}
std::string availability_topic(const TopicScheme& t, uint32_t serial) {
  return t.root + "/" + serial_text(serial) + "/availability";
}
std::string event_topic(const TopicScheme& t, uint32_t serial) {
  return t.root + "/" + serial_text(serial) + "/event";
}
// "bridge" stands where a logger's serial would, and cannot clash with one because it is not made
// of hex digits.
std::string bridge_topic(const TopicScheme& t) {
  return t.root + "/bridge/state";
}
std::string forget_topic(const TopicScheme& t) {
  return t.root + "/bridge/forget";
}
std::string ha_status_topic(const TopicScheme& t) {
  return t.discovery_prefix + "/status";
}

bool valid_topic_prefix(const std::string& p) {
  if (p.empty() || p.front() == '/' || p.back() == '/' || p.size() > 200) return false;
  for (char c : p)
    if (c == '+' || c == '#' || c == 0) return false;
  // An empty level in the middle is refused too: "site//qlx" fails, "site/qlx" passes.
  return p.find("//") == std::string::npos;
}

std::string iso_utc(int64_t ms) {
  // Whole seconds go through the calendar and the remainder is printed as three digits: 1500 gives
  // "1970-01-01T00:00:01.500Z".
  time_t secs = time_t(ms / 1000);
  struct tm tm {};
  gmtime_r(&secs, &tm);
  char b[64];
  std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
  return b;
}

nlohmann::json state_json(const LoggerState& s) {
  char net[4];
  // Masked to one byte, net is two hex digits: 0x10A is told as "0A".
  std::snprintf(net, sizeof net, "%02X", unsigned(s.net & 0xFF));
  std::string flags = device_flags_text(uint8_t(s.status));
  // The flags text may start with a blank, which suits the printed line it is appended to but not
  // a JSON field.
  if (!flags.empty() && flags[0] == ' ') flags.erase(0, 1);
  nlohmann::json values = nlohmann::json::object();
  // Keyed by quantity, as the discovery templates look them up. Each value has its own time, since
  // one kept from an earlier beacon can be older than the message.
  for (const auto& [q, v] : s.values)
    values[q] = {
        {"name", v.name}, {"value", v.value}, {"unit", v.unit}, {"time", iso_utc(v.time_ms)}};
  // Unknown figures stay in the document as null instead of vanishing: a negative device type, a
  // battery not yet told, a period of zero or less. A period of 10000 ms is given as 10.0.
  nlohmann::json j = {
      {"serial", serial_text(s.serial)},
      {"net", net},
      {"name", s.name},
      {"device_type", s.device_type >= 0 ? nlohmann::json(s.device_type) : nlohmann::json()},
      {"signal", s.signal},
      {"battery_V", s.battery_v ? nlohmann::json(*s.battery_v) : nlohmann::json()},
      {"alarm", status_alarm(s.status)},
      {"alarm_seen", status_alarm_seen(s.status)},
      {"boot_mode", status_boot_loader(s.status)},
      {"recording", status_recording(s.status)},
      {"status", s.status},
      {"state", flags},
      {"interface", s.interface},
      {"dongle", s.dongle},
      // The beacon this message reports and the last contact: the same instant here, but a
      // reader must never take a late message for a new reading.
      {"time", iso_utc(s.last_seen_ms)},
      {"last_seen", iso_utc(s.last_seen_ms)},
      {"period_s",
       s.period_ms > 0 ? nlohmann::json(double(s.period_ms) / 1000.0) : nlohmann::json()},
      {"values", values}};
  if (s.battery_v) j["battery_time"] = iso_utc(s.battery_time_ms);
  return j;
}

nlohmann::json event_json(const WatchEvent& e, const LoggerState& s) {
  nlohmann::json j = {{"event", e.kind},
                      {"serial", serial_text(s.serial)},
                      {"name", s.name},
                      {"time", iso_utc(e.time_ms)},
                      {"last_seen", iso_utc(s.last_seen_ms)},
                      {"status", s.status},
                      {"battery_V", s.battery_v ? nlohmann::json(*s.battery_v) : nlohmann::json()}};
  // The details are merged into the top level last, so a detail with the same key as a common
  // field replaces it. Details that are no object are left out.
  if (e.detail.is_object())
    for (auto it = e.detail.begin(); it != e.detail.end(); ++it) j[it.key()] = it.value();
  return j;
}

std::vector<Message> state_messages(const TopicScheme& t, const LoggerState& s) {
  // The order matters: Watcher::on_beacon takes element 0 as the state when only the signal has
  // improved.
  return {{state_topic(t, s.serial), dump(state_json(s)), true}, availability_message(t, s)};
}

Message availability_message(const TopicScheme& t, const LoggerState& s) {
  // Plain words, not JSON: they are Home Assistant's default availability payloads, and the
  // discovery documents name no others.
  return {availability_topic(t, s.serial), s.online ? "online" : "offline", true};
}

Message event_message(const TopicScheme& t, const WatchEvent& e, const LoggerState& s) {
  // Not retained, or a client subscribing later would take an old event for a new one. The topic
  // uses the event's serial and the payload the state's, so both must belong to the same logger.
  return {event_topic(t, e.serial), dump(event_json(e, s)), false};
}

std::vector<Message> discovery_messages(const TopicScheme& t, const LoggerState& s) {
  std::vector<Message> out;
  if (!t.discovery) return out;
  const std::string sno = serial_text(s.serial);
  nlohmann::json device = {{"identifiers", {node_id(s.serial)}},
                           {"name", s.name.empty() ? "Logger " + sno : s.name},
                           {"serial_number", sno}};
  if (s.device_type >= 0) device["model"] = "Device type " + std::to_string(s.device_type);
  // With availability_mode "all" an entity is available only while both the bridge and its logger
  // are online, so the bridge going offline takes every logger's entities with it.
  nlohmann::json availability = nlohmann::json::array(
      {{{"topic", bridge_topic(t)}}, {{"topic", availability_topic(t, s.serial)}}});
  std::vector<Entity> entities;
  for (const auto& [q, v] : s.values) {
    // For quantity "ch1" the template becomes {{ value_json['values']['ch1']['value'] }}, the path
    // state_json writes.
    nlohmann::json c = {{"name", v.name},
                        {"value_template", "{{ value_json['values']['" + q + "']['value'] }}"},
                        {"state_class", "measurement"}};
    if (!v.unit.empty()) c["unit_of_measurement"] = v.unit;
    if (const char* dc = device_class_of(v.unit)) c["device_class"] = dc;
    entities.push_back({"sensor", q, c});
  }
  entities.push_back({"sensor",
                      "signal",
                      {{"name", "Signal"},
                       {"value_template", "{{ value_json.signal }}"},
                       {"state_class", "measurement"},
                       {"entity_category", "diagnostic"},
                       {"icon", "mdi:signal"}}});
  // Without a known voltage the template would read null, so the entity waits until there is one.
  if (s.battery_v)
    entities.push_back({"sensor",
                        "battery",
                        {{"name", "Battery"},
                         {"value_template", "{{ value_json.battery_V }}"},
                         {"unit_of_measurement", "V"},
                         {"device_class", "voltage"},
                         {"state_class", "measurement"},
                         {"entity_category", "diagnostic"}}});
  entities.push_back({"sensor",
                      "last_seen",
                      {{"name", "Last seen"},
                       {"value_template", "{{ value_json.last_seen }}"},
                       {"device_class", "timestamp"},
                       {"entity_category", "diagnostic"}}});
  // The template spells out ON and OFF because a JSON boolean would be rendered as True or False
  // and match neither payload.
  entities.push_back({"binary_sensor",
                      "alarm",
                      {{"name", "Alarm"},
                       {"value_template", "{{ 'ON' if value_json.alarm else 'OFF' }}"},
                       {"payload_on", "ON"},
                       {"payload_off", "OFF"},
                       {"device_class", "problem"}}});
  // Home Assistant marks an entity unavailable when no state arrives for this many seconds, even
  // if no offline message reaches it.
  int expire = LoggerTable::expire_after_s(s);
  for (Entity& e : entities) {
    nlohmann::json& c = e.config;
    // Made of serial and quantity alone: a renamed logger keeps its history.
    c["unique_id"] = node_id(s.serial) + "_" + e.quantity;
    c["object_id"] = node_id(s.serial) + "_" + e.quantity;
    c["state_topic"] = state_topic(t, s.serial);
    c["availability"] = availability;
    c["availability_mode"] = "all";
    c["expire_after"] = expire;
    c["device"] = device;
    c["origin"] = {{"name", "qlx_ctl watch"}};
    // With the default prefix, channel "ch1" of 00A101 goes to
    // homeassistant/sensor/qlx_00A101/ch1/config. It is retained so that Home Assistant finds it
    // after its own restart.
    out.push_back({t.discovery_prefix + "/" + e.component + "/" + node_id(s.serial) + "/" +
                       e.quantity + "/config",
                   dump(c), true});
  }
  return out;
}

std::vector<std::string> logger_retained_filters(const TopicScheme& t, uint32_t serial) {
  // One filter per component used in discovery_messages: an entity of a further component needs
  // its own filter here.
  std::string n = node_id(serial);
  return {t.root + "/" + serial_text(serial) + "/#", t.discovery_prefix + "/sensor/" + n + "/#",
          t.discovery_prefix + "/binary_sensor/" + n + "/#"};
}

}  // namespace qlx::ctl
