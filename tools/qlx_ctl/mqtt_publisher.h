#pragma once
// The watcher's connection to the broker: one thread owns the client, connects with the
// bridge's will, reconnects with backoff, publishes what the watcher hands it and passes on
// what arrives on its subscriptions. While the broker is away nothing piles up: retained
// state is dropped (the watcher publishes every logger's latest again after each connect),
// events wait in a short queue whose oldest give way.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/qlx_ctl/mqtt_url.h"
#include "tools/qlx_ctl/watch_payload.h"

struct mosquitto;
struct mosquitto_message;

namespace qlx::ctl {

struct MqttSettings {
  MqttTarget target;
  std::string cafile;  // mqtts: the certificate authorities; empty: the system's
  std::string client_id;
  bool has_will = false;
  Message will;
  std::vector<std::string> subscriptions;
  int keepalive_s = 30;
  // Backoff between tries: doubling from the first to the longest.
  int retry_first_ms = 500;
  int retry_max_ms = 30000;
};

struct Received {
  std::string topic, payload;
  bool retained = false;
};

class MqttPublisher {
 public:
  // say: the lines for the person watching (stderr), one per change of the connection.
  MqttPublisher(MqttSettings s, std::function<void(const std::string&)> say);
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Sets the client up and starts its thread; false with the reason (bad TLS files).
  bool start(std::string& error);
  // Queues a message at QoS 1 (thread-safe).
  void publish(Message m);
  // Publishes `last` (the bridge going offline), waits up to limit_ms for the broker to have
  // everything, and disconnects, so the will is not sent.
  void stop(const std::vector<Message>& last, int limit_ms = 3000);

  // Successful connections so far: a rise tells the watcher to publish everything again.
  uint64_t connections() const { return connections_; }
  bool connected() const { return connected_; }
  // The broker refused the credentials: trying again would not help.
  bool refused(std::string* why = nullptr) const;
  std::vector<Received> take_received();
  // Messages queued or sent and not yet acknowledged.
  size_t unacknowledged() const;
  uint64_t dropped() const { return dropped_; }

 private:
  void run();
  bool connect_once(std::string& why);
  void pump(int timeout_ms);
  void flush_outbox();
  void wake();
  static void on_connect(struct mosquitto*, void* self, int rc);
  static void on_disconnect(struct mosquitto*, void* self, int rc);
  static void on_message(struct mosquitto*, void* self, const struct mosquitto_message* m);
  static void on_publish(struct mosquitto*, void* self, int mid);

  MqttSettings s_;
  std::function<void(const std::string&)> say_;
  struct mosquitto* m_ = nullptr;
  std::thread thread_;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> socket_up_{false};
  std::atomic<bool> refused_{false};
  std::atomic<uint64_t> connections_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<int> inflight_{0};
  mutable std::mutex lock_;
  std::condition_variable idle_;
  std::deque<Message> outbox_;
  std::vector<Received> received_;
  std::string refusal_;
  std::vector<Message> last_;
  int stop_limit_ms_ = 3000;
};

}  // namespace qlx::ctl
