#pragma once
// Where the watcher publishes: a broker URL (mqtt://[user[:password]@]host[:port], mqtts://
// for TLS) and the password from a file or the environment.
#include <optional>
#include <string>

namespace qlx::ctl {

struct MqttTarget {
  bool tls = false;
  std::string host;
  int port = 1883;
  std::string user;
  std::string password;
  bool has_password = false;
  // host:port, for messages: never the user's secret.
  std::string where() const;
};

// Nothing, with the reason in error (which never repeats the password), for a malformed URL.
std::optional<MqttTarget> parse_mqtt_url(const std::string& url, std::string& error);

// The password: the first line of password_file when given, else the URL's, else
// QLX_MQTT_PASSWORD when set. False with the reason when the file cannot be read.
bool resolve_password(MqttTarget& t, const std::string& password_file, std::string& error);

}  // namespace qlx::ctl
