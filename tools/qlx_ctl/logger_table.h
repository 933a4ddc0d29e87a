#pragma once
// What the watcher knows of every logger it has heard: the state of its last beacon, its
// latest live values, how often it beacons, whether it is online, and the events a beacon
// or a silence brings.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/qlx_ctl/beacon_report.h"

namespace qlx::ctl {

struct LiveReading {
  std::string name, unit;
  double value = 0;
  int64_t time_ms = 0;  // when the beacon that carried it was heard
};

struct LoggerState {
  uint32_t serial = 0;
  int net = 0;
  std::string name;      // from the name cache; only ever in payloads, never in topics
  int device_type = -1;  // -1 unknown
  std::string interface;
  int dongle = 0;
  int signal = 0;
  int status = 0;
  std::optional<double> battery_v;
  int64_t battery_time_ms = 0;
  std::map<std::string, LiveReading> values;  // by quantity ("ch1")
  int64_t first_seen_ms = 0;
  int64_t last_seen_ms = 0;  // the last beacon
  int64_t period_ms = 0;     // its beacon interval as observed; 0 not known yet
  bool online = false;
  int beacons = 0;
  // What the last beacon carried, to know it again from another dongle.
  int last_command = -1;
  int last_message_id = -1;
  std::string last_text;
};

struct WatchEvent {
  uint32_t serial = 0;
  // "new", "alarm", "alarm_cleared", "boot_loader", "low_battery", "memory_wrap"
  std::string kind;
  int64_t time_ms = 0;
  nlohmann::json detail = nlohmann::json::object();  // further fields of the event's message
};

// What one beacon changed.
struct BeaconChange {
  // The beacon already applied, as another dongle heard it: nothing changed unless this one
  // heard it better.
  bool echo = false;
  bool better_signal = false;
  bool came_online = false;       // it was new or offline
  bool entities_changed = false;  // a quantity appeared or the expiry moved: discovery again
  std::vector<WatchEvent> events;
};

class LoggerTable {
 public:
  // Below this a text beacon's battery voltage raises a low-battery event.
  double low_battery_v = 3.0;
  // Loggers kept at most; beyond, the one silent longest gives way (radios hear strangers).
  size_t max_loggers = 5000;

  // forgotten: the serial of a logger that gave way for this one, else 0.
  BeaconChange apply(const Beacon& b, const std::string& interface, uint32_t* forgotten = nullptr);
  // Loggers that missed three of their own beacon periods go offline; their serials.
  std::vector<uint32_t> expire(int64_t now_ms);
  // The instant a logger heard last at last_ms goes offline.
  static int64_t offline_at(const LoggerState& s);
  LoggerState* find(uint32_t serial);
  const std::map<uint32_t, LoggerState>& all() const { return loggers_; }
  std::map<uint32_t, LoggerState>& all() { return loggers_; }
  // Seconds of silence after which a reader takes the values as stale: three periods and a
  // margin, in steps of ten seconds so the jitter of the beacons does not move it.
  static int expire_after_s(const LoggerState& s);

 private:
  std::map<uint32_t, LoggerState> loggers_;
};

// The period assumed until two beacons have shown a logger's own.
constexpr int64_t DEFAULT_PERIOD_MS = 60000;

}  // namespace qlx::ctl
