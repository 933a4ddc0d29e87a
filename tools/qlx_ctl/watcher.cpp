/*
 * Each beacon goes through the logger table, whose answer decides what is printed and published;
 * tick does the work that time, the broker or Home Assistant brings about. Without a publisher the
 * lines on stdout remain and publishing does nothing. The table and discovery_sent_ are kept in
 * step: when a logger leaves the table its record of sent documents goes too, so that it is
 * announced in full if it comes back.
 */
#include "tools/qlx_ctl/watcher.h"

#include <cstdio>
#include <cstdlib>

#include "driver/client/device_flags.h"
#include "tools/qlx_ctl/heard_devices.h"
#include "workflows/name_cache.h"

namespace qlx::ctl {
namespace {

// Flushed line by line, so a program reading through a pipe sees each one at once.
void put_line(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string dump_line(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Watcher::Watcher(TopicScheme scheme, MqttPublisher* pub, bool json_lines, std::string files_dir)
    : scheme_(std::move(scheme)), pub_(pub), json_(json_lines), files_dir_(std::move(files_dir)) {}

void Watcher::load_name(LoggerState& s) {
  // Without a folder the name stays as it is; with one, a serial missing from the cache gets an
  // empty name.
  if (files_dir_.empty()) return;
  s.name = cache_read_name(files_dir_, s.serial).value_or("");
}

void Watcher::publish(Message m) {
  if (pub_) pub_->publish(std::move(m));
}

void Watcher::publish_discovery(const LoggerState& s, bool again) {
  if (!pub_ || !scheme_.discovery) return;
  auto& sent = discovery_sent_[s.serial];
  for (Message& m : discovery_messages(scheme_, s)) {
    auto it = sent.find(m.topic);
    // An unchanged document is skipped unless again is set; a changed name or unit alters the
    // payload and so passes.
    if (!again && it != sent.end() && it->second == m.payload) continue;
    sent[m.topic] = m.payload;
    publish(std::move(m));
  }
}

void Watcher::on_beacon(const HeardBeacon& hb) {
  // Asked before apply, which enters the serial into the table; afterwards every logger would look
  // known.
  bool fresh = table.find(hb.beacon.serial) == nullptr;
  uint32_t forgotten = 0;
  BeaconChange c = table.apply(hb.beacon, hb.interface, &forgotten);
  // Zero means that apply dropped no logger.
  if (forgotten) discovery_sent_.erase(forgotten);
  LoggerState& s = *table.find(hb.beacon.serial);
  // An echo gives no line and no events; at most the state is sent again, for its better signal.
  if (c.echo) {
    if (c.better_signal && pub_) publish(state_messages(scheme_, s)[0]);
    return;
  }
  // The name is needed first: the printed line and the discovery document both show it.
  if (fresh) load_name(s);
  print_beacon(hb, s);
  // Discovery before the state, so Home Assistant knows the entities that read it.
  if (c.entities_changed) publish_discovery(s, false);
  for (Message& m : state_messages(scheme_, s)) {
    // Availability is retained: sent when it changes, and with every full publication.
    if (m.topic == availability_topic(scheme_, s.serial) && !c.came_online) continue;
    publish(std::move(m));
  }
  // Only a return is told; for a new logger the beacon line already says it is there.
  if (c.came_online && !fresh) print_availability(s);
  for (const WatchEvent& e : c.events) {
    print_event(e, s);
    publish(event_message(scheme_, e, s));
  }
}

void Watcher::announce(const WatchEvent& e) {
  const LoggerState* s = table.find(e.serial);
  if (!s) return;
  print_event(e, *s);
  publish(event_message(scheme_, e, *s));
}

void Watcher::tick(int64_t now_ms) {
  // Runs before the check for a publisher, so a silence is printed without a broker too.
  for (uint32_t serial : table.expire(now_ms)) {
    const LoggerState& s = *table.find(serial);
    print_availability(s);
    publish(availability_message(scheme_, s));
  }
  if (!pub_) return;
  uint64_t n = pub_->connections();
  // A counter also shows a connection lost and restored between two ticks. Several reconnects in
  // that time lead to one full publication.
  if (n != connections_seen_) {
    connections_seen_ = n;
    publish_all();
  }
  bool ha_online = false;
  for (const Received& r : pub_->take_received()) {
    if (r.topic == ha_status_topic(scheme_) && r.payload == "online") ha_online = true;
    if (r.topic == forget_topic(scheme_)) {
      // Still beaconing, it comes back as new with its next beacon.
      char* end = nullptr;
      unsigned long serial = std::strtoul(r.payload.c_str(), &end, 16);
      // The whole payload must be hex: "00A101" is taken, "00A1G1" stops at the G and is ignored.
      // The empty text needs its own test, as it would parse as 0.
      if (!r.payload.empty() && !*end && table.all().erase(uint32_t(serial)))
        discovery_sent_.erase(uint32_t(serial));
    }
  }
  // Done after the whole queue is read: repeated "online" messages cost one publication, and a
  // logger forgotten in the same batch is not sent again.
  if (ha_online && scheme_.discovery)
    for (auto& [serial, s] : table.all()) {
      publish_discovery(s, true);
      for (Message& m : state_messages(scheme_, s)) publish(std::move(m));
    }
}

void Watcher::publish_all() {
  if (!pub_) return;
  // Sent first, because no entity is available until the bridge is.
  publish({bridge_topic(scheme_), "online", true});
  for (auto& [serial, s] : table.all()) {
    // Names are read again here, so one changed in the cache reaches the discovery documents.
    load_name(s);
    publish_discovery(s, true);
    for (Message& m : state_messages(scheme_, s)) publish(std::move(m));
  }
}

std::vector<Message> Watcher::farewell() const {
  // Only returned, for the caller to send. The loggers need no message of their own, since their
  // entities also depend on the bridge topic.
  return {{bridge_topic(scheme_), "offline", true}};
}

void Watcher::print_beacon(const HeardBeacon& hb, const LoggerState& s) {
  const Beacon& b = hb.beacon;
  if (json_) {
    nlohmann::json j = beacon_json(b);
    j["interface"] = hb.interface;
    j["time"] = iso_utc(b.time_ms);
    put_line(dump_line(j));
    return;
  }
  std::string line = iso_utc(b.time_ms) + " " + device_text(s.net, s.serial) + " signal " +
                     std::to_string(b.signal) + device_flags_text(uint8_t(s.status));
  // Equal times mean this beacon brought the figure; older ones stay in the state but are not
  // printed as new. The channel values below follow the same rule.
  if (s.battery_v && s.battery_time_ms == b.time_ms) {
    char v[32];
    std::snprintf(v, sizeof v, " battery %.3f V", *s.battery_v);
    line += v;
  }
  for (const auto& [q, v] : s.values)
    if (v.time_ms == b.time_ms) {
      char one[96];
      std::snprintf(one, sizeof one, " %s %g %s", v.name.c_str(), v.value, v.unit.c_str());
      line += one;
    }
  if (!s.name.empty()) line += "  " + s.name;
  put_line(line);
}

void Watcher::print_event(const WatchEvent& e, const LoggerState& s) {
  if (json_) {
    nlohmann::json j = event_json(e, s);
    j["type"] = "event";
    put_line(dump_line(j));
    return;
  }
  std::string line = iso_utc(e.time_ms) + " " + device_text(s.net, s.serial) + " event " + e.kind;
  // The type is checked before get, which throws on anything but a string.
  if (e.detail.is_object() && e.detail.contains("message") && e.detail["message"].is_string())
    line += ": " + e.detail["message"].get<std::string>();
  put_line(line);
}

void Watcher::print_availability(const LoggerState& s) {
  const char* a = s.online ? "online" : "offline";
  if (json_) {
    put_line(dump_line({{"type", "availability"},
                        {"serial", serial_text(s.serial)},
                        {"availability", a},
                        {"last_seen", iso_utc(s.last_seen_ms)}}));
    return;
  }
  // The text line carries the present time, as going offline has no beacon to date it; the JSON
  // line gives the last contact instead.
  put_line(iso_utc(utc_now_ms()) + " " + device_text(s.net, s.serial) + " " + a);
}

}  // namespace qlx::ctl
