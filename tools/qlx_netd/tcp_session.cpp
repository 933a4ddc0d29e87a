#include "tools/qlx_netd/tcp_session.h"

#include "common/core/log.h"
#include "driver/client/tcp_func.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"

namespace qlx {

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
  if (len_ >= TEXT_MAX) {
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

void TcpSession::put_command() {
  const uint8_t dot = '.';
  // An empty line ends the batch, as the client's empty line does.
  if (len_ == 0)
    command_put(&dot, 1);
  else
    command_put(buf_, len_);
}

void TcpSession::receive() {
  uint8_t in[2048];
  int n = tcp_recv(sock_, in, sizeof in);
  if (n <= 0) {
    close();
    return;
  }
  for (int i = 0; i < n; i++) {
    switch (feed(in[i])) {
      case Command:
        put_command();
        break;
      case Cancel:
        command_cancel();
        break;
      case Overflow:
        report_try_printf("$E Line too long (>%d)", TEXT_MAX);
        break;
      case None:
        break;
    }
  }
}

void TcpSession::run_parser() {
  DriverState& d = driver_state();
  // Immediate commands answer inside parse_next, so several lines go in one pass; a started
  // driver command stops the loop until it is done.
  for (int i = 0; i < 64; i++) {
    int r = parse_next();
    if (r < 0) {
      quit_ = true;
      return;
    }
    if (r != 1 || d.command != 0 || queue_used(d.command_queue) == 0) return;
  }
}

void TcpSession::send_line(const uint8_t* line, int len) {
  if (sock_ < 0) return;
  uint8_t out[REPORT_LINE_MAX + 8];
  for (int i = 0; i < len && i < REPORT_LINE_MAX + 4; i++) out[i] = line[i];
  bool frame = len >= 2 && line[0] == '$' && line[1] == '*';
  int n = len;
  if (!frame) out[n++] = '\n';
  if (tcp_send(sock_, out, n) != n) close();
}

void TcpSession::send_reports() {
  uint8_t buf[REPORT_LINE_MAX + 8];
  int n;
  while (sock_ >= 0 && (n = report_get(buf)) > 0) send_line(buf, n);
  if (quit_) close();
}

void TcpSession::close() {
  if (sock_ < 0) return;
  tcp_close(sock_);
  sock_ = -1;
  DriverState& d = driver_state();
  // What the client left running is not for the next one.
  if (d.command != 0 || d.batch_active) command_cancel();
  queue_clear(d.command_queue);
  uint8_t buf[REPORT_LINE_MAX + 8];
  while (report_get(buf) > 0) {
  }
}

}  // namespace qlx
