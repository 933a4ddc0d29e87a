/*
 * Registers the broker options on a subcommand and, after parsing, checks them into a connection
 * target. Also builds the client id and waits for a publisher's first connection.
 */
#include "tools/qlx_ctl/mqtt_options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

namespace qlx::ctl {

void add_mqtt_options(CLI::App* sub, MqttOptions& o) {
  sub->add_option("--mqtt", o.url,
                  "Broker: mqtt://[user[:password]@]host[:port] (port 1883), mqtts://... (8883)")
      ->type_name("URL");
  sub->add_option("--password-file", o.password_file,
                  "The broker password: the first line of FILE (else the URL's, else "
                  "QLX_MQTT_PASSWORD)")
      ->type_name("FILE");
  sub->add_option("--cafile", o.cafile, "mqtts: the certificate authorities to trust (PEM)")
      ->type_name("FILE");
  sub->add_option("--topic-root", o.scheme.root, "First level of every topic (default qlx)");
}

bool mqtt_target_of(const MqttOptions& o, std::optional<MqttTarget>& target, std::string& error) {
  target.reset();
  // Checked even without --mqtt, so a bad topic root is reported either way.
  if (!valid_topic_prefix(o.scheme.root)) {
    error =
        "--topic-root: a topic path without '+', '#' or empty levels, not '" + o.scheme.root + "'";
    return false;
  }
  if (o.url.empty()) {
    // These two options mean nothing without a broker, so giving one alone is an error; no options
    // at all is success with an empty target.
    if (!o.cafile.empty() || !o.password_file.empty()) {
      error = std::string(o.cafile.empty() ? "--password-file" : "--cafile") + " needs --mqtt URL";
      return false;
    }
    return true;
  }
  target = parse_mqtt_url(o.url, error);
  if (!target || !resolve_password(*target, o.password_file, error)) {
    target.reset();
    return false;
  }
  // Has to follow the URL parsing, which tells whether TLS is used.
  if (!o.cafile.empty() && !target->tls) {
    error = "--cafile is for mqtts:// brokers";
    target.reset();
    return false;
  }
  return true;
}

std::string mqtt_client_id(const std::string& what) {
  // The zeroed buffer and the length one short keep the name terminated even if it is cut.
  char host[64] = {};
  gethostname(host, sizeof host - 1);
  return "qlx_ctl-" + what + "-" + std::string(host) + "-" + std::to_string(getpid());
}

bool mqtt_wait_connected(MqttPublisher& pub, int limit_ms, bool (*stopped)()) {
  // Counts the sleeps, not a clock: a limit of 100 ms allows five 20 ms pauses. A refusal ends the
  // wait at once with false.
  for (int waited = 0; waited < limit_ms && !stopped(); waited += 20) {
    if (pub.connected() || pub.refused()) return pub.connected();
    usleep(20000);
  }
  return pub.connected();
}

}  // namespace qlx::ctl
