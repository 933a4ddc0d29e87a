/*
 * Wraps the system's socket calls so that callers deal only in descriptors, byte counts and
 * negative failures. Connecting and listening both look up the address first and walk the results
 * until one yields a socket; accepting waits through tcp_readable before it takes the connection.
 * Sockets are handed out in blocking mode, so a caller that wants a time limit on a receive calls
 * tcp_readable before tcp_recv. The caller owns each socket it gets and gives it back with
 * tcp_close.
 */
#include "driver/client/tcp_func.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/core/clock.h"
#include "common/core/log.h"

namespace qlx {

void tcp_start() {}
void tcp_stop() {}

// Converts a wait in program time into poll's argument, where -1 waits forever and 0 returns at
// once. A positive wait is at least 1, so that a real time of 0.3 ms does not turn into a mere
// poll; the upper bound keeps the value within an int.
static int poll_ms(int program_ms) {
  if (program_ms < 0) return -1;
  if (program_ms == 0) return 0;
  double r = std::ceil(real_ms(program_ms));
  return r < 1 ? 1 : r > 2e9 ? 2000000000 : int(r);
}

static addrinfo* resolve(const std::string& host, const std::string& port, bool passive) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* res = nullptr;
  // A null host means every local address when passive is set and the loopback address otherwise.
  // The caller must free the returned list.
  const char* h = host.empty() || host == "*" ? nullptr : host.c_str();
  int rc = getaddrinfo(h, port.c_str(), &hints, &res);
  if (rc != 0) {
    log_printf("getaddrinfo() failed with error: %d\n", rc);
    return nullptr;
  }
  return res;
}

// Turns off the gathering of small writes, which could hold a short message back until earlier
// data is acknowledged.
static void set_nodelay(int s) {
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A connect that gives up after the time-out instead of the system's minutes.
static int connect_one(const addrinfo* ai, int timeout_ms) {
  int s = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
  if (s < 0) {
    log_printf("socket() failed with error: %ld\n", long(errno));
    return TCP_NONE;
  }
  int flags = fcntl(s, F_GETFL, 0);
  fcntl(s, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(s, ai->ai_addr, ai->ai_addrlen);
  if (rc < 0 && errno == EINPROGRESS) {
    pollfd p{s, POLLOUT, 0};
    int n;
    do n = poll(&p, 1, poll_ms(timeout_ms));
    while (n < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded. After a
    // time-out n is 0 and rc stays negative, so the socket is closed below.
    if (n == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) rc = 0;
  }
  if (rc != 0) {
    close(s);
    return TCP_NONE;
  }
  // Back to blocking mode: tcp_send treats a would-block error as a failure.
  fcntl(s, F_SETFL, flags);
  set_nodelay(s);
  return s;
}

// The time-out applies to each address: a name with two unreachable addresses can take 2 x 5000
// program ms by default.
int tcp_connect(const std::string& host, const std::string& port, int timeout_ms) {
  addrinfo* res = resolve(host, port, false);
  if (!res) return TCP_NONE;
  int s = TCP_NONE;
  for (addrinfo* ai = res; ai && s == TCP_NONE; ai = ai->ai_next) s = connect_one(ai, timeout_ms);
  freeaddrinfo(res);
  return s;
}

// Asks the system for the port, because with port "0" the number is known only after bind. 0 means
// it could not be found.
static int bound_port_of(int s) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return 0;
}

int tcp_listen(const std::string& host, const std::string& port, int* bound_port) {
  addrinfo* res = resolve(host, port, true);
  if (!res) return TCP_NONE;
  int s = TCP_NONE;
  for (addrinfo* ai = res; ai && s == TCP_NONE; ai = ai->ai_next) {
    s = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (s < 0) {
      log_printf("socket() failed with error: %ld\n", long(errno));
      s = TCP_NONE;
      continue;
    }
    int one = 1;
    // Lets a restarted listener bind its port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s, ai->ai_addr, ai->ai_addrlen) != 0 || listen(s, 4) != 0) {
      log_printf("bind/listen on %s:%s failed: %s\n", host.c_str(), port.c_str(), strerror(errno));
      close(s);
      s = TCP_NONE;
    }
  }
  freeaddrinfo(res);
  if (s != TCP_NONE && bound_port) *bound_port = bound_port_of(s);
  return s;
}

// IPv6 addresses get no brackets, as in "::1:4001", so the port is what follows the last colon.
// Other address families give "?:0".
static std::string peer_text(const sockaddr_storage& ss) {
  char addr[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, addr, sizeof addr);
    port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, addr, sizeof addr);
    port = ntohs(a->sin6_port);
  }
  return std::string(addr) + ":" + std::to_string(port);
}

int tcp_accept(int listen_sock, int timeout_ms, std::string* peer) {
  if (tcp_readable(listen_sock, timeout_ms) <= 0) return TCP_NONE;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  int s = accept4(listen_sock, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
  if (s < 0) return TCP_NONE;
  set_nodelay(s);
  if (peer) *peer = peer_text(ss);
  return s;
}

int tcp_readable(int sock, int timeout_ms) {
  if (sock < 0) return -1;
  pollfd p{sock, POLLIN, 0};
  int n;
  do n = poll(&p, 1, poll_ms(timeout_ms));
  while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  if (n == 0) return 0;
  // A hang-up with data still queued reads the data first; recv then sees the close.
  if ((p.revents & (POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) return -1;
  return 1;
}

int tcp_recv(int sock, void* buf, int max) {
  ssize_t n;
  do n = recv(sock, buf, size_t(max), 0);
  while (n < 0 && errno == EINTR);
  return int(n);
}

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// makes a closed peer an error return instead of a SIGPIPE, which by default ends the process.
// After -1 part of the data may already be on its way.
int tcp_send(int sock, const void* buf, int len) {
  if (sock < 0) return -1;
  const char* p = static_cast<const char*>(buf);
  int left = len;
  while (left > 0) {
    ssize_t n = send(sock, p, size_t(left), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    p += n;
    left -= int(n);
  }
  return len;
}

// shutdown acts on the connection itself, even if another descriptor still refers to it; close
// only gives up this one.
void tcp_close(int sock) {
  if (sock < 0) return;
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

}  // namespace qlx
