#pragma once
// The topics and payloads of a collection on MQTT, made from the steps its children report
// (collect_progress): the read-out progress of each logger, the newest reading a read-out
// brought, and its findings as events. Built here without a broker, so they can be checked
// field by field.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/qlx_ctl/watch_payload.h"

namespace qlx::ctl {

// <root>/<SNO>/collect: started, reading (bytes, percent), done or failed; not retained.
std::string collect_topic(const TopicScheme& t, uint32_t serial);
// <root>/<SNO>/reading: the newest reading of the last read-out, with its own time and the
// time of the contact; retained. Apart from the watcher's live state, which it never touches.
std::string reading_topic(const TopicScheme& t, uint32_t serial);

// What one step of a child gives: its progress message and, once a logger is done, its newest
// reading and one event per new excursion and for a memory about to wrap. None for a step
// without a serial that can be a topic.
std::vector<Message> collect_messages(const TopicScheme& t, const nlohmann::json& step);

}  // namespace qlx::ctl
