#include "tools/qlx_netd/tcp_server.h"

#include <poll.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "driver/client/tcp_func.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"
#include "tools/common/tool_messages.h"
#include "tools/qlx_netd/daemon_policy.h"
#include "tools/qlx_netd/dongle_watch.h"
#include "tools/qlx_netd/stop_signal.h"
#include "tools/qlx_netd/tcp_session.h"

namespace qlx {

bool split_listen(const std::string& text, std::string& host, std::string& port) {
  size_t colon;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
  }
  port = text.substr(colon + 1);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stol(port) <= 65535;
}

namespace {

int driver_type(const TcpServerOptions& opt) {
  return opt.camera ? 210 : 200;
}

// A second client while one is served learns that the driver is busy.
void refuse_busy(int listen_sock, const TcpServerOptions& opt) {
  std::string peer;
  int s = tcp_accept(listen_sock, 0, &peer);
  if (s == TCP_NONE) return;
  char line[48];
  int n = std::snprintf(line, sizeof line, "$X%d -1 0\n", driver_type(opt));
  tcp_send(s, line, n);
  tcp_close(s);
  log_printf("qlx_netd: refused %s (busy)\n", peer.c_str());
}

bool stopping(const TcpServerOptions& opt) {
  return opt.stop && opt.stop->load();
}

int real_wait(int program_ms) {
  double r = std::ceil(real_ms(program_ms));
  return r < 1 ? 1 : int(r);
}

void serve(int listen_sock, int sock, const std::string& peer, const TcpServerOptions& opt,
           int driver_status) {
  log_printf("qlx_netd: client %s\n", peer.c_str());
  TcpSession session(sock);
  uint32_t serial = driver_state().interface_count > 0 ? iface(0).dongle_serial.load() : 0;
  char hello[64];
  int n =
      std::snprintf(hello, sizeof hello, "$X%d %d $%X", driver_type(opt), driver_status, serial);
  session.send_line(reinterpret_cast<uint8_t*>(hello), n);
  session.send_reports();
  while (!stopping(opt) && session.open()) {
    bool busy = driver_state().batch_active || driver_state().command != 0;
    short events =
        short((session.wants_input() ? POLLIN : 0) | (session.wants_output() ? POLLOUT : 0));
    pollfd p[2] = {{sock, events, 0}, {listen_sock, POLLIN, 0}};
    // While a batch runs, report lines must leave at once; idle, HELLO lines may wait a bit.
    int r = poll(p, 2, real_wait(busy ? 1 : 20));
    if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) session.receive();
    session.queue_input();
    session.run_parser();
    session.send_reports();
    if (session.close_if_finished()) break;
    if (session.stalled()) {
      log_printf("qlx_netd: client %s took no reports for %d s, dropped\n", peer.c_str(),
                 int(TcpSession::STALL_MS / 1000));
      break;
    }
    // The client's own end is read first: one that has just gone after its "$>" leaves the
    // newcomer to be served, not refused.
    if (r > 0 && (p[1].revents & POLLIN) && session.open()) refuse_busy(listen_sock, opt);
  }
  session.close();
  log_printf("qlx_netd: client %s gone\n", peer.c_str());
}

}  // namespace

int tcp_server_run(const TcpServerOptions& opt) {
  std::string host, port;
  if (!split_listen(opt.listen, host, port)) {
    tools::fail("--listen wants ADDR:PORT, not '%s'", opt.listen.c_str());
    return 2;
  }
  int bound = 0;
  int ls = tcp_listen(host, port, &bound);
  if (ls == TCP_NONE) {
    tools::fail("cannot listen on %s", opt.listen.c_str());
    return 1;
  }
  // A program run with X may take long; meanwhile a newcomer still learns that the driver
  // is busy.
  DaemonPolicyOptions policy{opt.allow_exec, opt.fetch_dir, opt.camera, opt.sim, nullptr};
  policy.while_running = [ls, opt] {
    pollfd p{ls, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) refuse_busy(ls, opt);
  };
  set_daemon_policy(policy);
  int opened = driver_open();
  int driver_status = opened > 0 ? 0 : RES_FAILED;
  log_printf("qlx_netd: %s; listening on %s:%d\n", interfaces_text(opened).c_str(), host.c_str(),
             bound);
  if (opt.bound_port) *opt.bound_port = bound;
  DongleWatch watch(opened);
  uint8_t drop[REPORT_LINE_MAX + 8];
  while (!stopping(opt)) {
    // Nobody listens between clients: what the driver reports meanwhile (HELLO news, the
    // start-up lines) is dropped, so the driver thread never waits for room.
    while (report_get(drop) > 0) {
    }
    if (watch.poll() > 0) driver_status = 0;
    std::string peer;
    int s = tcp_accept(ls, 100, &peer);
    if (s != TCP_NONE) serve(ls, s, peer, opt, driver_status);
  }
  // The policy's answering reaches this socket; it goes with it.
  policy.while_running = nullptr;
  set_daemon_policy(policy);
  tcp_close(ls);
  driver_close();
  return 0;
}

}  // namespace qlx

#include "tools/qlx_netd/netd_options.h"

namespace qlx {

int run_tcp_mode(const NetdOptions& opt, const std::string& listen, bool camera) {
  TcpServerOptions t;
  t.listen = listen;
  t.fetch_dir = opt.fetch_dir;
  t.allow_exec = opt.allow_exec;
  t.camera = camera;
  t.sim = opt.sim;
  t.stop = stop_on_signals();
  if (camera && opt.sim && t.fetch_dir.empty())
    tools::fail("the simulated camera needs --fetch-dir");
  int code = tcp_server_run(t);
  // However it ended, the driver's threads end before the process does.
  driver_shutdown();
  return code;
}

}  // namespace qlx
