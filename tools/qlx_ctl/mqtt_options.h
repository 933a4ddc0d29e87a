#pragma once
// The broker options that `watch` and `collect` share: --mqtt URL, --password-file,
// --cafile and --topic-root, checked alike, and the client's name on the broker.
#include <optional>
#include <string>

#include "tools/qlx_ctl/mqtt_publisher.h"

namespace CLI {
class App;
}

namespace qlx::ctl {

struct MqttOptions {
  std::string url;
  std::string password_file;
  std::string cafile;
  TopicScheme scheme;
};

void add_mqtt_options(CLI::App* sub, MqttOptions& o);

// The broker the options name (nothing without --mqtt); false with the reason for a bad
// URL, an unreadable password file, --cafile without TLS or an unusable topic root.
bool mqtt_target_of(const MqttOptions& o, std::optional<MqttTarget>& target, std::string& error);

// "qlx_ctl-<what>-<host>-<pid>": unique per process, so two runs never throw each other off.
std::string mqtt_client_id(const std::string& what);

// Waits (real time) until the publisher is connected or refused, or `stopped` says so.
bool mqtt_wait_connected(MqttPublisher& pub, int limit_ms, bool (*stopped)());

}  // namespace qlx::ctl
