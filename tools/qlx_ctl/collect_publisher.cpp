/*
 * Publishes the messages of each step and keeps the latest retained one per topic, to send again
 * when the connection count changes.
 */
#include "tools/qlx_ctl/collect_publisher.h"

#include "tools/qlx_ctl/collect_payload.h"

namespace qlx::ctl {

CollectPublisher::CollectPublisher(TopicScheme scheme, std::unique_ptr<MqttPublisher> pub)
    : scheme_(std::move(scheme)), pub_(std::move(pub)) {}

void CollectPublisher::on_step(const nlohmann::json& step) {
  // Comes first, so that a reading stored below is not sent twice after a reconnect.
  tick();
  for (Message& m : collect_messages(scheme_, step)) {
    if (m.retain) retained_[m.topic] = m;
    pub_->publish(std::move(m));
  }
}

void CollectPublisher::tick() {
  uint64_t n = pub_->connections();
  if (n == connections_seen_) return;
  connections_seen_ = n;
  for (const auto& [topic, m] : retained_) pub_->publish(m);
}

void CollectPublisher::finish(int limit_ms) {
  tick();
  pub_->stop({}, limit_ms);
}

}  // namespace qlx::ctl
