#include "tools/qlx_netd/tcp_session.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "driver/client/tcp_func.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"

namespace qlx {

TcpSession::TcpSession(int sock) : sock_(sock) {
  if (sock_ >= 0) fcntl(sock_, F_SETFL, fcntl(sock_, F_GETFL) | O_NONBLOCK);
  last_sent_ = tick_ms();
}

TcpSession::Event TcpSession::feed(uint8_t byte) {
  if (done_) {
    len_ = 0;
    frame_total_ = 0;
    done_ = false;
  }
  if (frame_total_ > 0) {
    buf_[len_++] = byte;
    if (len_ == frame_total_) {
      done_ = true;
      return Command;
    }
    return None;
  }
  // The third byte of a binary frame ('*', type, 4 + n) is its length: a length of 10 or 27
  // is data, not a line end or a cancel.
  bool length_byte = !skipping_ && len_ == 2 && buf_[0] == '*';
  if (byte == ESCAPE && !length_byte) return Cancel;
  if (byte == '\n' && !length_byte) {
    if (skipping_) {
      skipping_ = false;
      len_ = 0;
      return None;
    }
    if (len_ > 0 && buf_[len_ - 1] == '\r') len_--;
    done_ = true;
    return Command;
  }
  if (skipping_) return None;
  // A line of the longest length may still end in "\r\n": the '\r' is no part of it.
  if (len_ >= TEXT_MAX && !(len_ == TEXT_MAX && byte == '\r')) {
    skipping_ = true;
    len_ = 0;
    return Overflow;
  }
  buf_[len_++] = byte;
  if (len_ == 3 && buf_[0] == '*') {
    // '*', type, 4 + n: the frame ends by its length, not by a line feed.
    frame_total_ = 3 + byte;
    if (frame_total_ <= 3) {
      done_ = true;
      return Command;
    }
  }
  return None;
}

void TcpSession::take_command() {
  // An empty line ends the batch, as the client's empty line does.
  static const uint8_t dot = '.';
  const uint8_t* p = len_ == 0 ? &dot : buf_;
  int n = len_ == 0 ? 1 : len_;
  // A frame may be longer than 255 bytes: two bytes of length.
  pending_.push_back(uint8_t(n >> 8));
  pending_.push_back(uint8_t(n));
  pending_.insert(pending_.end(), p, p + n);
}

void TcpSession::receive() {
  if (sock_ < 0 || input_ended_) return;
  uint8_t in[4096];
  ssize_t n = recv(sock_, in, sizeof in, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n < 0) {
    close();
    return;
  }
  // The client has sent all it will (or half-closed, as `nc -N` does): its batch goes on.
  if (n == 0) input_ended_ = true;
  for (ssize_t i = 0; i < n; i++) {
    switch (feed(in[i])) {
      case Command:
        take_command();
        break;
      case Cancel:
        // What waits belongs to the batch being canceled.
        pending_.clear();
        pending_pos_ = 0;
        // Always two prompts, as when the cancel ends a running command: the client takes
        // the one after the first for the cancel's own, and with only one it would take the
        // answer to its next batch for it.
        if (command_cancel() < 2) report_try_printf("$>");
        break;
      case Overflow: {
        // Queued in its place among the lines, so that its error follows the answers to the
        // lines before it; the driver knows a line of this length as one too long to run.
        pending_.push_back(uint8_t((TEXT_MAX + 1) >> 8));
        pending_.push_back(uint8_t(TEXT_MAX + 1));
        pending_.insert(pending_.end(), size_t(TEXT_MAX + 1), uint8_t(0));
        break;
      }
      case None:
        break;
    }
  }
}

void TcpSession::queue_input() {
  // Back-pressure: a command the queue has no room for waits here, and the socket is not
  // read while many wait, until the parser has taken enough.
  while (pending_pos_ < pending_.size()) {
    int len = pending_[pending_pos_] << 8 | pending_[pending_pos_ + 1];
    if (command_put(&pending_[pending_pos_ + 2], len) == 0) break;
    pending_pos_ += size_t(len) + 2;
  }
  if (pending_pos_ == pending_.size() || pending_pos_ > PENDING_MAX) {
    pending_.erase(pending_.begin(), pending_.begin() + long(pending_pos_));
    pending_pos_ = 0;
  }
}

void TcpSession::run_parser() {
  DriverState& d = driver_state();
  // Immediate commands answer inside parse_next, so several lines go in one pass; a started
  // driver command stops the loop until it is done. The answers of one pass fit the report
  // queue, and the pass waits while the client has not taken the last ones.
  for (int i = 0; i < 64 && out_.size() - out_pos_ < OUT_MAX; i++) {
    int r = parse_next();
    if (r < 0) {
      quit_ = true;
      return;
    }
    if (r != 1 || d.command != 0 || queue_used(d.command_queue) == 0) return;
  }
}

void TcpSession::send_line(const uint8_t* line, int len) {
  if (sock_ < 0 || len < 0) return;
  if (len > REPORT_LINE_MAX + 4) len = REPORT_LINE_MAX + 4;
  if (out_pos_ == out_.size()) {
    out_.clear();
    out_pos_ = 0;
  }
  out_.insert(out_.end(), line, line + len);
  bool frame = len >= 2 && line[0] == '$' && line[1] == '*';
  if (!frame) out_.push_back('\n');
}

void TcpSession::flush() {
  while (sock_ >= 0 && out_pos_ < out_.size()) {
    ssize_t n =
        send(sock_, out_.data() + out_pos_, out_.size() - out_pos_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
      close();
      return;
    }
    out_pos_ += size_t(n);
    last_sent_ = tick_ms();
  }
  if (out_pos_ == out_.size()) {
    out_.clear();
    out_pos_ = 0;
  }
  // A buffer that once held a large burst is not kept at that size for the whole session.
  if (out_.empty() && out_.capacity() > OUT_MAX) out_.shrink_to_fit();
}

void TcpSession::send_reports() {
  uint8_t buf[REPORT_LINE_MAX + 8];
  bool waiting = out_pos_ < out_.size();
  int n;
  while (sock_ >= 0 && out_.size() - out_pos_ < OUT_MAX && (n = report_get(buf)) > 0)
    send_line(buf, n);
  // The stall clock starts when bytes begin to wait, not at the last send long ago.
  if (!waiting && out_pos_ < out_.size()) last_sent_ = tick_ms();
  flush();
  if (quit_ && !wants_output()) close();
}

bool TcpSession::stalled() const {
  return sock_ >= 0 && out_pos_ < out_.size() && tick_ms() - last_sent_ > STALL_MS;
}

bool TcpSession::idle() const {
  DriverState& d = driver_state();
  return pending_pos_ == pending_.size() && d.batch_active == 0 && d.command == 0 &&
         out_pos_ == out_.size() && queue_used(d.report_queue) == 0;
}

bool TcpSession::close_if_finished() {
  if (sock_ < 0 || !input_ended_ || !idle()) return false;
  close();
  return true;
}

void TcpSession::close() {
  if (sock_ < 0) return;
  tcp_close(sock_);
  sock_ = -1;
  pending_.clear();
  pending_pos_ = 0;
  out_.clear();
  out_pos_ = 0;
  DriverState& d = driver_state();
  // What the client left running is not for the next one. The command may be waiting for
  // room in a report queue that this client filled: the queue is emptied while the cancel
  // waits for the command to end, or the cancel would wait its full time.
  if (d.command != 0 || d.batch_active) {
    std::atomic<bool> cancelled{false};
    std::thread drain([&cancelled] {
      uint8_t rec[REPORT_LINE_MAX + 8];
      while (!cancelled)
        if (report_get(rec) == 0) report_wait(1);
    });
    command_cancel();
    cancelled = true;
    drain.join();
  }
  queue_clear(d.command_queue);
  uint8_t buf[REPORT_LINE_MAX + 8];
  while (report_get(buf) > 0) {
  }
}

}  // namespace qlx
