#pragma once
// One client connection of the daemon: command lines and binary command frames in, report
// lines and binary report frames out, the escape byte as cancel.
#include <cstdint>

namespace qlx {

class TcpSession {
 public:
  static constexpr int TEXT_MAX = 255;
  static constexpr uint8_t ESCAPE = 27;

  explicit TcpSession(int sock) : sock_(sock) {}
  bool open() const { return sock_ >= 0; }
  // Reads what arrived and queues each complete command; the connection closes on EOF.
  void receive();
  // Lets the parser take the queued lines (one per call of parse_next).
  void run_parser();
  // Sends every waiting report: text lines with a line feed, frames as they are.
  void send_reports();
  void send_line(const uint8_t* line, int len);
  // Ends the connection and leaves the driver idle for the next client.
  void close();

  // Exposed for tests: the byte-level splitter. Returns true when a command is complete
  // (in cmd()/cmd_length()).
  enum Event { None, Command, Cancel, Overflow };
  Event feed(uint8_t byte);
  const uint8_t* cmd() const { return buf_; }
  int cmd_length() const { return len_; }

 private:
  void put_command();

  int sock_;
  uint8_t buf_[TEXT_MAX + 8] = {};
  int len_ = 0;
  int frame_total_ = 0;  // a binary frame's full length once its length byte is in
  bool skipping_ = false;
  bool done_ = false;
  bool quit_ = false;
};

}  // namespace qlx
