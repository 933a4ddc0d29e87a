/*
 * Plays the server end of one TCP connection on its own thread, so a test can give the client
 * prepared answers. The thread splits what arrives into lines and binary frames, hands them to the
 * script at each lone "." and sends its answer back. Meanwhile the test may read the log and the
 * batch count or send bytes itself, hence the mutex and the atomics.
 */
#include "tests/integration/client/scripted_peer.h"

#include "driver/client/tcp_func.h"

namespace qlx::test {

ScriptedPeer::ScriptedPeer(Script script, std::string greeting)
    : script_(std::move(script)), greeting_(std::move(greeting)) {
  listen_ = tcp_listen("127.0.0.1", "0", &port_);
  thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
  stop_ = true;
  // Joined before the sockets are closed, since run() uses both until it returns.
  thread_.join();
  tcp_close(sock_);
  tcp_close(listen_);
}

std::string ScriptedPeer::interface_name() const {
  return "Peer (TCP:" + std::to_string(port_) + ":127.0.0.1)";
}

std::string ScriptedPeer::received() {
  std::lock_guard<std::mutex> g(m_);
  return received_;
}

void ScriptedPeer::send(const std::string& bytes) {
  tcp_send(sock_, bytes.data(), int(bytes.size()));
}

void ScriptedPeer::run() {
  while (!stop_ && sock_ < 0) sock_ = tcp_accept(listen_, 20);
  if (sock_ < 0) return;
  send(greeting_);
  std::string line;
  std::vector<std::string> lines;
  while (!stop_) {
    int r = tcp_readable(sock_, 20);
    if (r == 0) continue;
    char buf[512];
    int n = r > 0 ? tcp_recv(sock_, buf, sizeof buf) : -1;
    if (n <= 0) break;
    {
      std::lock_guard<std::mutex> g(m_);
      received_.append(buf, size_t(n));
    }
    for (int i = 0; i < n; i++) {
      // A binary command frame ends by its length byte, as a real remote driver reads it.
      if (!line.empty() && line[0] == '*') {
        line += buf[i];
        // The length byte counts what follows the three-byte head: with 2 in line[2] the frame
        // ends at 5 bytes.
        if (line.size() >= 3 && line.size() == size_t(3 + uint8_t(line[2]))) {
          lines.push_back(line);
          line.clear();
        }
        continue;
      }
      if (buf[i] != '\n') {
        line += buf[i];
        continue;
      }
      if (line != ".") {
        lines.push_back(line);
        line.clear();
        continue;
      }
      line.clear();
      bool close = false;
      std::string answer = script_(batches_, lines, close);
      lines.clear();
      batches_++;
      send(answer);
      if (close) {
        // Leaves -1 behind, so the destructor does not close the same descriptor again.
        tcp_close(sock_.exchange(-1));
        return;
      }
    }
  }
}

}  // namespace qlx::test
