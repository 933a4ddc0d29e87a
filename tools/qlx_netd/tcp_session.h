#pragma once
// One client connection of the daemon: command lines and binary command frames in, report
// lines and binary report frames out, the escape byte as cancel. The socket never blocks
// the daemon: what the command queue cannot take yet stays unread, and what the client does
// not read yet waits in a bounded buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qlx {

class TcpSession {
 public:
  static constexpr int TEXT_MAX = 255;
  static constexpr uint8_t ESCAPE = 27;
  // Report bytes kept for a client that reads slowly; past it the driver waits.
  static constexpr size_t OUT_MAX = 256 << 10;
  // A client that takes none of its reports for this long (program ms) is dropped.
  static constexpr uint64_t STALL_MS = 30000;

  // sock < 0 makes a session for the splitter alone (tests).
  explicit TcpSession(int sock);
  bool open() const { return sock_ >= 0; }
  // Commands read but not yet queued; past it the socket is not read.
  static constexpr size_t PENDING_MAX = 64 << 10;

  // What to wait for on the socket: more input only while few commands wait for the queue.
  bool wants_input() const { return sock_ >= 0 && !input_ended_ && pending_.size() < PENDING_MAX; }
  bool wants_output() const { return sock_ >= 0 && out_pos_ < out_.size(); }
  // Reads what arrived and splits it into commands; an escape byte cancels at once (with
  // the commands before it that still wait). The client's end of sending is noted (its
  // batch still runs and its answers still go out); an error closes.
  void receive();
  // Queues the commands read, as many as the command queue takes; the rest waits for room.
  void queue_input();
  // Lets the parser take the queued lines (one per call of parse_next) while the client
  // has room for the answers.
  void run_parser();
  // Moves waiting reports into the output buffer while it has room and sends what the
  // socket takes now.
  void send_reports();
  void send_line(const uint8_t* line, int len);
  // Closes when the client has stopped sending and everything it asked for is answered.
  // True when the session ended that way.
  bool close_if_finished();
  // True when report bytes have waited STALL_MS without the client taking any.
  bool stalled() const;
  // Nothing runs and nothing waits for this client.
  bool idle() const;
  bool input_ended() const { return input_ended_; }
  // Ends the connection and leaves the driver idle for the next client.
  void close();

  // Exposed for tests: the byte-level splitter. Returns true when a command is complete
  // (in cmd()/cmd_length()).
  enum Event { None, Command, Cancel, Overflow };
  Event feed(uint8_t byte);
  const uint8_t* cmd() const { return buf_; }
  int cmd_length() const { return len_; }

 private:
  void take_command();
  void flush();

  int sock_;
  uint8_t buf_[TEXT_MAX + 8] = {};
  int len_ = 0;
  int frame_total_ = 0;  // a binary frame's full length once its length byte is in
  bool skipping_ = false;
  bool done_ = false;
  bool quit_ = false;
  bool input_ended_ = false;
  std::vector<uint8_t> pending_;  // commands the queue had no room for yet: length, bytes
  size_t pending_pos_ = 0;
  std::vector<uint8_t> out_;  // to send
  size_t out_pos_ = 0;
  uint64_t last_sent_ = 0;  // program ms of the last progress in sending
};

}  // namespace qlx
