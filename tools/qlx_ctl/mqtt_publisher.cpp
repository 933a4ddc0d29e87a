/*
 * Runs an MQTT client on a thread of its own, which connects, reconnects with backoff and sends.
 * Callers only append to a queue under lock_ and wake the thread through an eventfd; run then
 * alternates pump, which serves the socket, with flush_outbox, which hands queued messages to the
 * library. socket_up_ means a connection was opened, connected_ that the broker accepted the
 * login. Library callbacks update these flags and collect received messages. start comes first,
 * and stop hands over the last messages and joins the thread.
 */
#include "tools/qlx_ctl/mqtt_publisher.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qlx::ctl {
namespace {

// Events kept while the broker is away; the oldest give way.
constexpr size_t EVENTS_KEPT = 256;
// Messages queued while connected, for a broker slower than the beacons.
constexpr size_t OUTBOX_MAX = 50000;
// At least once: the broker acknowledges each message, and a subscriber may see one twice.
constexpr int QOS = 1;

// A steady clock, so setting the system time does not stretch or cut the stop limit.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string error_text(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

}  // namespace

MqttPublisher::MqttPublisher(MqttSettings s, std::function<void(const std::string&)> say)
    : s_(std::move(s)), say_(std::move(say)) {}

MqttPublisher::~MqttPublisher() {
  // The thread uses the client and the eventfd, so it must have ended before either is released.
  // The zero limit skips the final flush.
  if (thread_.joinable()) stop({}, 0);
  if (m_) mosquitto_destroy(m_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool MqttPublisher::start(std::string& error) {
  // A static initialiser runs once per process, however many publishers are started.
  static bool lib = (mosquitto_lib_init(), true);
  (void)lib;
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Asks for a clean session and passes this object, which the callbacks cast back.
  m_ = mosquitto_new(s_.client_id.c_str(), true, this);
  if (!m_ || wake_fd_ < 0) {
    error = "cannot set up the MQTT client";
    return false;
  }
  mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(m_, on_connect);
  mosquitto_disconnect_callback_set(m_, on_disconnect);
  mosquitto_message_callback_set(m_, on_message);
  mosquitto_publish_callback_set(m_, on_publish);
  int rc = MOSQ_ERR_SUCCESS;
  if (!s_.target.user.empty())
    rc = mosquitto_username_pw_set(m_, s_.target.user.c_str(),
                                   s_.target.has_password ? s_.target.password.c_str() : nullptr);
  // The will travels in the connect request, so it must be set before the thread connects.
  if (rc == MOSQ_ERR_SUCCESS && s_.has_will)
    rc = mosquitto_will_set(m_, s_.will.topic.c_str(), int(s_.will.payload.size()),
                            s_.will.payload.data(), QOS, s_.will.retain);
  if (rc != MOSQ_ERR_SUCCESS) {
    error = "MQTT client set-up: " + error_text(rc);
    return false;
  }
  if (s_.target.tls) {
    // Without a file of its own the system's authorities vouch for the broker.
    const char* capath = s_.cafile.empty() ? "/etc/ssl/certs" : nullptr;
    rc = mosquitto_tls_set(m_, s_.cafile.empty() ? nullptr : s_.cafile.c_str(), capath, nullptr,
                           nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = "--cafile '" + s_.cafile + "': " + error_text(rc);
      return false;
    }
  }
  // Started last, once the client is fully configured; a failed start leaves no thread, and the
  // destructor frees the rest.
  thread_ = std::thread([this] { run(); });
  return true;
}

// While offline, retained messages are dropped and events are kept up to EVENTS_KEPT, the oldest
// event giving way. While connected, a full queue loses its front message of either kind.
void MqttPublisher::publish(Message m) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!connected_) {
      if (m.retain) {
        // Published again, at its latest, once the broker is back.
        dropped_++;
        return;
      }
      size_t events = 0;
      for (const Message& o : outbox_) events += !o.retain;
      if (events >= EVENTS_KEPT) {
        auto oldest = std::find_if(outbox_.begin(), outbox_.end(),
                                   [](const Message& o) { return !o.retain; });
        if (oldest != outbox_.end()) outbox_.erase(oldest);
        dropped_++;
      }
    } else if (outbox_.size() >= OUTBOX_MAX) {
      outbox_.pop_front();
      dropped_++;
    }
    outbox_.push_back(std::move(m));
  }
  wake();
}

void MqttPublisher::stop(const std::vector<Message>& last, int limit_ms) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    last_ = last;
  }
  // The limit and the last messages are stored before the flag that lets the thread go on to use
  // them.
  stop_limit_ms_ = limit_ms;
  stopping_ = true;
  wake();
  thread_.join();
}

bool MqttPublisher::refused(std::string* why) const {
  if (!refused_) return false;
  if (why) {
    std::lock_guard<std::mutex> g(lock_);
    *why = refusal_;
  }
  return true;
}

std::vector<Received> MqttPublisher::take_received() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<Received> r;
  r.swap(received_);
  return r;
}

size_t MqttPublisher::unacknowledged() const {
  std::lock_guard<std::mutex> g(lock_);
  return outbox_.size() + size_t(std::max(0, inflight_.load()));
}

void MqttPublisher::wake() {
  uint64_t one = 1;
  // The eventfd keeps its count until it is read, so a wake sent before the thread reaches poll is
  // not lost.
  if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
}

bool MqttPublisher::connect_once(std::string& why) {
  // Success here only means the connection was opened; the broker's answer to the login arrives
  // later in on_connect.
  int rc = mosquitto_connect(m_, s_.target.host.c_str(), s_.target.port, s_.keepalive_s);
  if (rc == MOSQ_ERR_SUCCESS) return true;
  why = error_text(rc);
  return false;
}

void MqttPublisher::pump(int timeout_ms) {
  int fd = mosquitto_socket(m_);
  if (fd < 0) {
    socket_up_ = false;
    connected_ = false;
    return;
  }
  // Write readiness is asked for only when data is waiting, since a writable socket would
  // otherwise end every poll at once.
  pollfd p[2] = {{fd, short(POLLIN | (mosquitto_want_write(m_) ? POLLOUT : 0)), 0},
                 {wake_fd_, POLLIN, 0}};
  // TLS may hold a record already read from the socket: look again soon.
  if (poll(p, 2, s_.target.tls ? std::min(timeout_ms, 100) : timeout_ms) < 0 && errno != EINTR)
    return;
  if (p[1].revents & POLLIN) {
    uint64_t n;
    (void)!read(wake_fd_, &n, sizeof n);
  }
  int rc = MOSQ_ERR_SUCCESS;
  if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) || s_.target.tls)
    rc = mosquitto_loop_read(m_, 100);
  if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(m_)) rc = mosquitto_loop_write(m_, 100);
  // Does the library's periodic work, such as keepalive pings, so it has to run even when no data
  // moves.
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(m_);
  // on_disconnect may already have run inside the failed call and cleared socket_up_; the check
  // avoids reporting the loss twice.
  if (rc != MOSQ_ERR_SUCCESS && socket_up_) {
    bool was = connected_;
    socket_up_ = false;
    connected_ = false;
    if (was && !stopping_)
      say_("MQTT: connection to " + s_.target.where() + " lost (" + error_text(rc) +
           "); reconnecting");
  }
}

void MqttPublisher::flush_outbox() {
  std::deque<Message> batch;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Takes the whole queue in one step, so publishers are not blocked while messages are sent.
    batch.swap(outbox_);
  }
  while (!batch.empty()) {
    const Message& msg = batch.front();
    int mid = 0;
    int rc = mosquitto_publish(m_, &mid, msg.topic.c_str(), int(msg.payload.size()),
                               msg.payload.data(), QOS, msg.retain);
    // A lost connection leaves this message in the batch. Any other error drops it, so it cannot
    // hold up those behind it.
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) break;
    if (rc == MOSQ_ERR_SUCCESS) inflight_++;
    batch.pop_front();
  }
  if (!batch.empty()) {
    // Not sent: events go back to wait for the broker; retained state is sent afresh.
    std::lock_guard<std::mutex> g(lock_);
    // Walking backwards while pushing to the front keeps the order: A, B left over and C newly
    // queued give A, B, C.
    for (auto it = batch.rbegin(); it != batch.rend(); ++it)
      if (!it->retain) outbox_.push_front(*it);
  }
}

void MqttPublisher::run() {
  int delay = s_.retry_first_ms;
  bool said_down = false;
  while (!stopping_ && !refused_) {
    if (!socket_up_) {
      std::string why;
      if (connect_once(why)) {
        socket_up_ = true;
      } else {
        if (!said_down)
          say_("MQTT: broker " + s_.target.where() + " not reached (" + why +
               "); trying again with backoff");
        said_down = true;
        pollfd p{wake_fd_, POLLIN, 0};
        // Waits on the eventfd instead of sleeping, so stop can cut the backoff short.
        poll(&p, 1, delay);
        if (p.revents & POLLIN) {
          uint64_t n;
          (void)!read(wake_fd_, &n, sizeof n);
        }
        // With a first delay of 1000 and a maximum of 5000 the waits are 1000, 2000, 4000, then
        // 5000 ms.
        delay = std::min(delay * 2, s_.retry_max_ms);
        continue;
      }
    }
    bool was_connected = connected_;
    pump(1000);
    if (connected_) {
      // The backoff starts over only after an accepted login, not after a mere socket connection.
      if (!was_connected) {
        delay = s_.retry_first_ms;
        said_down = false;
      }
      flush_outbox();
      // Sent at once, not at the next wake of the socket.
      if (mosquitto_want_write(m_)) mosquitto_loop_write(m_, 100);
    } else if (!socket_up_ && was_connected) {
      said_down = true;  // the loss was reported
    }
  }
  // Without a connection, a refused login included, the last messages are not sent.
  if (!connected_) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (Message& m : last_) outbox_.push_back(m);
  }
  int64_t end = now_ms() + stop_limit_ms_;
  while (connected_ && now_ms() < end) {
    flush_outbox();
    // Ends before the limit once the queue is empty and the broker has acknowledged everything
    // counted.
    if (unacknowledged() == 0) break;
    pump(20);
  }
  // A proper disconnect makes the broker discard the will instead of publishing it.
  mosquitto_disconnect(m_);
  for (int i = 0; i < 10 && socket_up_; ++i) pump(20);
  connected_ = false;
}

void MqttPublisher::on_connect(struct mosquitto* m, void* obj, int rc) {
  auto* self = static_cast<MqttPublisher*>(obj);
  if (rc == 0) {
    self->inflight_ = 0;
    // A clean session forgets subscriptions, so they are made again on each connection.
    for (const std::string& sub : self->s_.subscriptions)
      mosquitto_subscribe(m, nullptr, sub.c_str(), QOS);
    self->connected_ = true;
    self->connections_++;
    self->say_("MQTT: connected to " + self->s_.target.where());
    return;
  }
  std::string text = mosquitto_connack_string(rc);
  // 4: bad user name or password, 5: not authorised. Trying again would not help.
  if (rc == 4 || rc == 5) {
    std::lock_guard<std::mutex> g(self->lock_);
    // The text is set before the flag, so whoever sees refused_ finds the reason ready.
    self->refusal_ = "the broker " + self->s_.target.where() + " refused the login: " + text;
    self->refused_ = true;
  } else if (!self->stopping_) {
    self->say_("MQTT: broker " + self->s_.target.where() + " refused the connection: " + text);
  }
  mosquitto_disconnect(m);
  self->socket_up_ = false;
}

void MqttPublisher::on_disconnect(struct mosquitto*, void* obj, int rc) {
  auto* self = static_cast<MqttPublisher*>(obj);
  bool was = self->connected_;
  self->connected_ = false;
  self->socket_up_ = false;
  // A zero rc is a disconnect this side asked for, which is not reported as a loss.
  if (rc != 0 && was && !self->stopping_)
    self->say_("MQTT: connection to " + self->s_.target.where() + " lost; reconnecting");
}

void MqttPublisher::on_message(struct mosquitto*, void* obj, const struct mosquitto_message* m) {
  auto* self = static_cast<MqttPublisher*>(obj);
  std::lock_guard<std::mutex> g(self->lock_);
  // When nobody collects the messages, new ones are discarded until take_received empties the
  // list.
  if (self->received_.size() > 10000) return;
  std::string payload;
  if (m->payload && m->payloadlen > 0)
    payload.assign(static_cast<const char*>(m->payload), size_t(m->payloadlen));
  self->received_.push_back({m->topic ? m->topic : "", std::move(payload), m->retain});
}

void MqttPublisher::on_publish(struct mosquitto*, void* obj, int) {
  auto* self = static_cast<MqttPublisher*>(obj);
  // on_connect resets the count, so the check keeps a late acknowledgement from taking it below
  // zero.
  if (self->inflight_ > 0) self->inflight_--;
}

}  // namespace qlx::ctl
