#pragma once
// A remote driver played by the test: it accepts one client, greets it with "$X", and
// answers each batch with what the test's script says.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qlx::test {

class ScriptedPeer {
 public:
  // Called for each batch (its lines without "."); returns the bytes to send back. Set
  // `close` to drop the connection after sending.
  using Script =
      std::function<std::string(int index, const std::vector<std::string>& lines, bool& close)>;

  explicit ScriptedPeer(Script script, std::string greeting = "$X200 0 $1234\n");
  ~ScriptedPeer();

  int port() const { return port_; }
  // "Peer (TCP:PORT:127.0.0.1)"
  std::string interface_name() const;
  // Every byte the client sent, and the number of batches seen.
  std::string received();
  int batches() const { return batches_; }
  void send(const std::string& bytes);

 private:
  void run();

  Script script_;
  std::string greeting_;
  int listen_ = -1;
  std::atomic<int> sock_{-1};
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> batches_{0};
  std::mutex m_;
  std::string received_;
  std::thread thread_;
};

}  // namespace qlx::test
