#pragma once
// The live watch: beacons in, the logger table kept, and every change out as a line on
// stdout and, with a broker, as MQTT messages (state, availability, events, discovery),
// all of it again after each (re)connect and whenever Home Assistant comes online.
#include <cstdint>
#include <map>
#include <string>

#include "tools/qlx_ctl/beacon_inbox.h"
#include "tools/qlx_ctl/logger_table.h"
#include "tools/qlx_ctl/mqtt_publisher.h"
#include "tools/qlx_ctl/watch_payload.h"

namespace qlx::ctl {

class Watcher {
 public:
  // files_dir: where the name cache lies; pub may be null (stdout only).
  Watcher(TopicScheme scheme, MqttPublisher* pub, bool json_lines, std::string files_dir);

  LoggerTable table;
  void on_beacon(const HeardBeacon& b);
  // An event that no beacon brought (the store's forecast of a memory wrap), told as the
  // beacons' events are.
  void announce(const WatchEvent& e);
  // Silences that passed, a new connection to the broker, Home Assistant's status.
  void tick(int64_t now_ms);
  // The bridge online and every logger's discovery, state and availability.
  void publish_all();
  // What the broker is told last on a clean stop: the bridge offline.
  std::vector<Message> farewell() const;

 private:
  void publish_discovery(const LoggerState& s, bool again);
  void publish(Message m);
  void print_beacon(const HeardBeacon& b, const LoggerState& s);
  void print_event(const WatchEvent& e, const LoggerState& s);
  void print_availability(const LoggerState& s);
  void load_name(LoggerState& s);

  TopicScheme scheme_;
  MqttPublisher* pub_;
  bool json_;
  std::string files_dir_;
  uint64_t connections_seen_ = 0;
  // The discovery documents last published, per logger and topic: sent again only changed.
  std::map<uint32_t, std::map<std::string, std::string>> discovery_sent_;
};

}  // namespace qlx::ctl
