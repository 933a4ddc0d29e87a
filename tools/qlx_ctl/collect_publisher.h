#pragma once
// A collection's messages on the broker: the steps of its children turned into progress,
// newest readings and events. The retained readings are published again after a reconnect,
// as the publisher drops retained messages while the broker is away.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/qlx_ctl/mqtt_publisher.h"

namespace qlx::ctl {

class CollectPublisher {
 public:
  CollectPublisher(TopicScheme scheme, std::unique_ptr<MqttPublisher> pub);
  void on_step(const nlohmann::json& step);
  // A new connection: the retained readings again.
  void tick();
  // Waits up to limit_ms for the broker to have everything, and disconnects.
  void finish(int limit_ms);
  MqttPublisher& publisher() { return *pub_; }

 private:
  TopicScheme scheme_;
  std::unique_ptr<MqttPublisher> pub_;
  uint64_t connections_seen_ = 0;
  std::map<std::string, Message> retained_;  // by topic, the latest
};

}  // namespace qlx::ctl
