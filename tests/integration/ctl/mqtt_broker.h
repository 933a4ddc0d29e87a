#pragma once
// A real MQTT broker for tests: Debian's mosquitto on a free loopback port with a
// configuration file of its own in a temporary folder, started and stopped by the test, and
// a subscriber that records what arrives.
#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/ctl/eventually.h"

extern char** environ;

namespace qlx::test {

inline std::string mosquitto_program() {
  for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

inline int free_loopback_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  int port = ntohs(a.sin_port);
  close(s);
  return port;
}

inline bool port_open(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

class Broker {
 public:
  // users: name and password of each account; none: anonymous clients are let in.
  // listener_extra: further settings of the listener (TLS files).
  Broker(const std::string& dir, std::vector<std::pair<std::string, std::string>> users = {},
         const std::string& listener_extra = "")
      : dir_(dir), port_(free_loopback_port()) {
    std::string conf = dir_ + "/mosquitto.conf";
    std::ofstream c(conf);
    c << "listener " << port_ << " 127.0.0.1\n"
      << "persistence false\n"
      // A subscriber that joins late is given every retained message, hundreds at once.
      << "max_queued_messages 0\nmax_inflight_messages 0\n"
      << "log_dest file " << dir_ << "/mosquitto.log\n"
      << listener_extra;
    // Started as root it would change to the user "mosquitto", who cannot read our files.
    if (passwd* pw = getpwuid(geteuid())) c << "user " << pw->pw_name << "\n";
    if (users.empty()) {
      c << "allow_anonymous true\n";
    } else {
      std::string file = dir_ + "/passwords";
      for (auto& [u, p] : users) {
        std::string cmd = "mosquitto_passwd -b " +
                          std::string(access(file.c_str(), F_OK) ? "-c " : "") + "'" + file +
                          "' '" + u + "' '" + p + "' >/dev/null 2>&1";
        (void)!std::system(cmd.c_str());
      }
      chmod(file.c_str(), 0600);
      c << "allow_anonymous false\npassword_file " << file << "\n";
    }
  }
  ~Broker() { stop(); }
  int port() const { return port_; }
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

  bool start() {
    std::vector<std::string> argv = {mosquitto_program(), "-c", dir_ + "/mosquitto.conf"};
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ + "/mosquitto.err").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid_ > 0 && eventually([this] { return port_open(port_); }, 20000);
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int st;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    // Ours again only once the port is free.
    eventually([this] { return !port_open(port_); }, 10000);
  }
  bool running() const { return pid_ > 0; }

 private:
  std::string dir_;
  int port_;
  pid_t pid_ = -1;
};

struct Heard {
  std::string topic, payload;
  bool retained;
  int64_t arrival_ms;  // UTC
};

// A client of the broker that records every message on its subscription.
class Subscriber {
 public:
  Subscriber(int port, const std::string& filter = "#") {
    static bool lib = (mosquitto_lib_init(), true);
    (void)lib;
    m_ = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
      auto* s = static_cast<Subscriber*>(self);
      std::lock_guard<std::mutex> g(s->lock_);
      s->heard_.push_back({msg->topic,
                           msg->payloadlen > 0 ? std::string(static_cast<const char*>(msg->payload),
                                                             size_t(msg->payloadlen))
                                               : std::string(),
                           msg->retain,
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count()});
    });
    mosquitto_connect_callback_set(m_, [](mosquitto* m, void* self, int rc) {
      auto* s = static_cast<Subscriber*>(self);
      if (rc == 0) mosquitto_subscribe(m, nullptr, s->filter_.c_str(), 1);
    });
    filter_ = filter;
    mosquitto_connect(m_, "127.0.0.1", port, 30);
    mosquitto_loop_start(m_);
  }
  ~Subscriber() {
    mosquitto_disconnect(m_);
    mosquitto_loop_stop(m_, false);
    mosquitto_destroy(m_);
  }
  std::vector<Heard> heard() {
    std::lock_guard<std::mutex> g(lock_);
    return heard_;
  }
  // The last payload of the topic, or nothing.
  std::optional<std::string> last(const std::string& topic) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = heard_.rbegin(); it != heard_.rend(); ++it)
      if (it->topic == topic) return it->payload;
    return std::nullopt;
  }
  // The retained messages the broker gave on subscribing, topic by topic.
  std::map<std::string, std::string> retained() {
    std::lock_guard<std::mutex> g(lock_);
    std::map<std::string, std::string> r;
    for (const Heard& h : heard_)
      if (h.retained && !h.payload.empty()) r[h.topic] = h.payload;
    return r;
  }
  void publish(const std::string& topic, const std::string& payload, bool retain) {
    mosquitto_publish(m_, nullptr, topic.c_str(), int(payload.size()), payload.data(), 1, retain);
  }

 private:
  mosquitto* m_;
  std::string filter_;
  std::mutex lock_;
  std::vector<Heard> heard_;
};

// What the broker retains under the filter now: a fresh subscriber, given a quiet moment.
inline std::map<std::string, std::string> retained_now(int port, const std::string& filter = "#") {
  Subscriber s(port, filter);
  // The broker sends them right after the subscription.
  eventually([&] { return !s.heard().empty(); }, 5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return s.retained();
}

}  // namespace qlx::test
