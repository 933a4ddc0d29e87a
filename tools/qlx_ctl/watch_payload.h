#pragma once
// The topics and payloads of the live watch on MQTT: per-logger state, availability and
// events, the bridge's own state, and the discovery documents of Home Assistant. Built
// here without a broker, so they can be checked field by field.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/qlx_ctl/logger_table.h"

namespace qlx::ctl {

struct TopicScheme {
  std::string root = "qlx";
  std::string discovery_prefix = "homeassistant";
  bool discovery = true;
};

struct Message {
  std::string topic;
  std::string payload;
  bool retain = false;
};

// "00A101": topics carry the serial alone, never a name (names may hold '+', '#' or '/').
std::string serial_text(uint32_t serial);
std::string state_topic(const TopicScheme& t, uint32_t serial);
std::string availability_topic(const TopicScheme& t, uint32_t serial);
std::string event_topic(const TopicScheme& t, uint32_t serial);
std::string bridge_topic(const TopicScheme& t);
// Where `--forget` tells running watchers (not retained, the serial as payload) to drop a
// logger, so a later full publication does not bring it back.
std::string forget_topic(const TopicScheme& t);
// Where Home Assistant says it (re)started.
std::string ha_status_topic(const TopicScheme& t);
// A topic root or discovery prefix must name a topic level path without wildcards.
bool valid_topic_prefix(const std::string& p);

// "2026-12-19T04:40:36.123Z"
std::string iso_utc(int64_t ms);

nlohmann::json state_json(const LoggerState& s);
nlohmann::json event_json(const WatchEvent& e, const LoggerState& s);
// The retained state and availability of a logger.
std::vector<Message> state_messages(const TopicScheme& t, const LoggerState& s);
Message availability_message(const TopicScheme& t, const LoggerState& s);
Message event_message(const TopicScheme& t, const WatchEvent& e, const LoggerState& s);
// One retained discovery document per entity: every live channel, signal, battery (once a
// beacon told it), last seen and the alarm.
std::vector<Message> discovery_messages(const TopicScheme& t, const LoggerState& s);
// The subscriptions under which everything retained of a logger lies (for --forget).
std::vector<std::string> logger_retained_filters(const TopicScheme& t, uint32_t serial);

}  // namespace qlx::ctl
