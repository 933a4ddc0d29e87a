// The driver client: connect, batches, cancel, and the client thread that carries report
// lines from the local driver or the TCP link to the report interpreter.
#include "driver/client/client_link.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "common/core/program_side.h"
#include "driver/client/client_state.h"
#include "driver/client/iface_name.h"
#include "driver/client/report_interpreter.h"
#include "driver/client/report_stream.h"
#include "driver/client/tcp_func.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"

namespace qlx {

int drv_list_mode(bool clear);

namespace {

constexpr int RX_BUFFER = 1000;
constexpr int WATCHDOG_START = 100;  // steps of 100 ms
constexpr int PASS_WAIT_MS = 5000;   // how long a connect waits for a running pass

struct Link {
  std::mutex pass_lock;  // held by the client thread for one pass
  std::mutex sock_lock;  // sending and closing
  std::atomic<int> sock{TCP_NONE};
  ReportStream stream;
  uint8_t rx[RX_BUFFER];
  std::atomic<uint64_t> dog_tick{0};
  int wake_fd[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex prefix_lock;
  std::string prefix = "PC_local_";
  std::string name;  // as connected, under prefix_lock
};

Link& L() {
  static Link* l = new Link();
  return *l;
}

void wake() {
  Link& l = L();
  if (l.wake_fd[1] >= 0) {
    char c = 1;
    (void)!write(l.wake_fd[1], &c, 1);
  }
}

int real_wait(int program_ms) {
  if (program_ms <= 0) return 0;
  double r = std::ceil(real_ms(program_ms));
  return r < 1 ? 1 : int(r);
}

// Sleeps until woken, the socket has data, or the time is up.
void wait_pass(int wait_ms, bool local_batch) {
  Link& l = L();
  if (local_batch) {
    // A batch is running on the local driver: come back as soon as it reports.
    report_wait(wait_ms);
    return;
  }
  pollfd p[2] = {{l.wake_fd[0], POLLIN, 0}, {l.sock, POLLIN, 0}};
  int n = (client().link.link_kind & LINK_TCP) && l.sock >= 0 ? 2 : 1;
  if (poll(p, nfds_t(n), real_wait(wait_ms)) > 0 && (p[0].revents & POLLIN)) {
    char buf[64];
    while (read(l.wake_fd[0], buf, sizeof buf) > 0) {
    }
  }
}

void close_socket() {
  Link& l = L();
  std::lock_guard<std::mutex> g(l.sock_lock);
  tcp_close(l.sock.exchange(TCP_NONE));
}

// The remote went away or broke the protocol: back to no TCP link.
void drop_connection(const char* why) {
  ClientState& cs = client();
  close_socket();
  cs.link.link_kind &= ~LINK_TCP;
  program_side().beep(Beep::Stop);
  history_put(cs, "%s", why);
  cs.link.link_status = 0;
}

void watchdog_step() {
  ClientState& cs = client();
  Link& l = L();
  uint64_t now = tick_ms();
  int steps = int((now - l.dog_tick) / 100);
  if (steps <= 0) return;
  l.dog_tick += uint64_t(steps) * 100;
  if (cs.link.link_status != 1 || cs.link.watchdog <= 0) return;
  int left = cs.link.watchdog - steps;
  cs.link.watchdog = left > 0 ? left : 0;
  if (left <= 0) {
    // A remote that stays silent this long is taken as finished. The history says why
    // before the link turns idle, so whoever waits for idle finds the reason there.
    program_side().beep(Beep::Stop);
    history_put(cs, "#*** ERROR: No Reply from Remote Driver (Timeout)");
    cs.link.link_status = 0;
  }
}

void tcp_pass() {
  ClientState& cs = client();
  Link& l = L();
  for (int round = 0; round < 64; round++) {
    int r = tcp_readable(l.sock, 0);
    if (r < 0) {
      drop_connection("#*** ERROR: Remote TCP Close(2)");
      return;
    }
    if (r == 0) return;
    int n = tcp_recv(l.sock, l.rx, RX_BUFFER);
    if (n <= 0) {
      drop_connection("#*** ERROR: Remote TCP Close");
      return;
    }
    cs.link.watchdog = WATCHDOG_START;
    l.dog_tick = tick_ms();
    for (int i = 0; i < n; i++) {
      switch (l.stream.feed(l.rx[i])) {
        case ReportStream::Line:
        case ReportStream::Frame:
          interpret_report(cs, l.stream.line(), l.stream.length());
          break;
        case ReportStream::TooLong:
          drop_connection("#ERROR: Protocol, TCP Close");
          return;
        case ReportStream::More:
          break;
      }
    }
  }
}

void client_thread() {
  ClientState& cs = client();
  Link& l = L();
  int wait = 500;
  bool local_batch = false;
  while (!l.stop) {
    wait_pass(wait, local_batch);
    std::lock_guard<std::mutex> g(l.pass_lock);
    if (l.stop) break;
    int kind = cs.link.link_kind;
    local_batch = false;
    if (kind & LINK_LOCAL) {
      uint8_t buf[REPORT_LINE_MAX + 8];
      int n;
      while ((n = report_get(buf)) > 0) interpret_report(cs, buf, n);
      local_batch = parse_next() == 1;
      wait = local_batch ? 10 : 500;
    } else if ((kind & LINK_TCP) && l.sock >= 0) {
      watchdog_step();
      wait = 100;
      tcp_pass();
    } else {
      wait = 500;
    }
  }
}

// Takes the pass lock, so the client thread is between passes. Bounded: a pass that shows a
// message box waits for this very thread, and a connect must not hang on it.
class PassGuard {
 public:
  PassGuard() {
    Link& l = L();
    wake();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(PASS_WAIT_MS);
    while (!(locked_ = l.pass_lock.try_lock()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PassGuard() {
    if (locked_) L().pass_lock.unlock();
  }
  PassGuard(const PassGuard&) = delete;
  PassGuard& operator=(const PassGuard&) = delete;

 private:
  bool locked_ = false;
};

void wait_for_pass() {
  PassGuard g;
}

void set_prefix(const std::string& p, const std::string& name) {
  std::lock_guard<std::mutex> g(L().prefix_lock);
  L().prefix = p;
  L().name = name;
}

void clear_mirror(ClientState& cs) {
  DeviceMirror& m = cs.devices;
  std::lock_guard<std::mutex> g(m.lock);
  for (auto& e : m.entries) e = ListedDevice{};
  m.listed_count = 0;
  m.list_complete = false;
  m.list_changed = LIST_COUNT_CHANGED;
}

void history_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void history_line(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  program_side().history_line(buf);
}

}  // namespace

std::string name_prefix() {
  std::lock_guard<std::mutex> g(L().prefix_lock);
  return L().prefix;
}

std::string connected_interface() {
  std::lock_guard<std::mutex> g(L().prefix_lock);
  return L().name;
}

int drv_start(const std::string& interface_name) {
  ClientState& cs = client();
  Link& l = L();
  if (!cs.cancel) cs.cancel = [] { drv_cancel(); };
  if (!l.thread.joinable()) {
    if (l.wake_fd[0] < 0 && pipe2(l.wake_fd, O_NONBLOCK | O_CLOEXEC) != 0)
      l.wake_fd[0] = l.wake_fd[1] = -1;
    l.stop = false;
    l.thread = std::thread(client_thread);
  }
  return drv_connect(interface_name);
}

int drv_connect(const std::string& interface_name) {
  ClientState& cs = client();
  Link& l = L();
  InterfaceName name = parse_interface_name(interface_name);
  set_prefix(interface_prefix(interface_name), interface_name);

  if (cs.link.link_kind & LINK_LOCAL) {
    cs.link.link_kind &= ~LINK_LOCAL;
    wait_for_pass();
    driver_close();
  }
  if (cs.link.link_kind & LINK_TCP) {
    cs.link.link_kind &= ~LINK_TCP;
    wait_for_pass();
    close_socket();
    sleep_ms(1000);
  }

  if (cs.hooks.connect_begin) cs.hooks.connect_begin();
  cs.status.dongle_count = 0;
  cs.link.link_status = -1;
  // A cancel of the old link is over with it.
  cs.link.cancel_marker = false;
  cs.link.cancel_sent = false;
  cs.link.stray_prompt_until = 0;

  int result = 0;
  bool linked = false;
  if (name.kind == InterfaceName::Local) {
    history_line("(Re-)Connect to Interface(s): '%s'", LOCAL_INTERFACE);
    int r = driver_open();
    cs.link.driver_type = DRIVER_LOCAL;
    cs.link.link_kind |= LINK_LOCAL;
    wake();
    if (r == -1)
      message_box(3, "No Wireless USB-Dongle found!");
    else if (r < 0)
      message_box(3, "Error: Can't open Wireless USB-Dongle(s) (Code %d)", r);
    result = r < 0 ? r : 0;
    linked = true;
  } else if (name.kind == InterfaceName::Tcp) {
    cs.link.driver_type = DRIVER_TCP_WAITING;
    const std::string& shown = name.name.empty() ? interface_name : name.name;
    history_line("(Re-)Connect to Interface(s): '%s (TCP:%d:%s)'", shown.c_str(), name.port,
                 name.host.c_str());
    if (!(cs.link.link_kind & LINK_SOCKETS)) {
      tcp_start();
      cs.link.link_kind |= LINK_SOCKETS;
    }
    int s = tcp_connect(name.host, std::to_string(name.port));
    if (s != TCP_NONE) {
      {
        PassGuard g;
        l.stream.reset();
        l.sock = s;
        l.dog_tick = tick_ms();
        cs.link.watchdog = 0;
        cs.link.link_kind |= LINK_TCP;
      }
      wake();
      linked = true;
    } else {
      message_box(3, "Error: Can't open TCP: '%d:%s'", name.port, name.host.c_str());
      history_line("Error: Can't open TCP: '%d:%s'", name.port, name.host.c_str());
      result = -1;
    }
  } else {
    cs.link.driver_type = DRIVER_NONE;
    history_line("Selected Interface: '(none)'");
    history_line("%s", "");
    history_line("INFO: Use '(Re-)Connect' to select Wireless USB-/TCP-Dongle");
  }

  if (linked) {
    drv_command("I");
    drv_list_mode(true);
  }
  clear_mirror(cs);
  if (cs.hooks.connect_end) cs.hooks.connect_end();
  return result;
}

void drv_stop() {
  ClientState& cs = client();
  Link& l = L();
  drv_connect("");
  if (l.thread.joinable()) {
    l.stop = true;
    wake();
    l.thread.join();
  }
  if (cs.link.link_kind & LINK_SOCKETS) {
    tcp_stop();
    cs.link.link_kind &= ~LINK_SOCKETS;
  }
  if (driver_state().started) driver_shutdown();
}

bool drv_wait_idle() {
  for (int i = 0; i < 600 && client().link.link_status == 1; i++) sleep_ms(50);
  return client().link.link_status != 1;
}

void drv_clear_status() {
  DriverStatus& st = client().status;
  st.progress = 0;
  st.signal = 0;
  st.echo_rate = 0;
  st.last_result = 0;
  st.upload_halted = false;
}

int drv_command(const std::string& text) {
  ClientState& cs = client();
  if (!drv_wait_idle()) return 1;
  drv_clear_status();
  size_t start = 0;
  while (start <= text.size()) {
    size_t at = text.find('@', start);
    if (at == std::string::npos) at = text.size();
    // An empty part would read as an end of batch; it is left out.
    if (at > start && !line_send(text.substr(start, at - start)))
      history_put(cs, "<CMD Error: Busy1>");
    start = at + 1;
  }
  bool sent = line_send(".") != 0;
  if (!sent) history_put(cs, "<CMD Error: Busy2>");
  return batch_result(sent);
}

int batch_result(bool sent) {
  // The driver may already have ended a short batch when link_status is read back: a batch
  // that went out counts as sent, not as failed.
  int status = client().link.link_status;
  return sent && status == 0 ? 1 : status;
}

int line_send(const std::string& line) {
  return line_send(line.data(), int(line.size()));
}

int line_send(const void* data, int len) {
  ClientState& cs = client();
  Link& l = L();
  const uint8_t* line = static_cast<const uint8_t*>(data);
  if (len <= 0) {
    line = reinterpret_cast<const uint8_t*>(".");
    len = 1;
  }
  bool end_of_batch = line[0] == '.';
  int kind = cs.link.link_kind;
  if (kind & LINK_LOCAL) {
    // Busy before the driver can possibly answer the batch.
    if (end_of_batch) cs.link.link_status = 1;
    int ok = command_put(line, len);
    if (!ok) history_put(cs, "#ERROR: Driver Collect Buffer Full!");
    if (end_of_batch) wake();
    return ok;
  }
  if (kind & LINK_TCP) {
    if (end_of_batch) {
      cs.link.link_status = 1;
      // The watchdog runs from the batch on, so a remote that never answers cannot hang it.
      cs.link.watchdog = WATCHDOG_START;
    }
    uint8_t buf[300];
    if (len > 256) len = 256;
    std::memcpy(buf, line, size_t(len));
    int n = len;
    if (line[0] != '*') buf[n++] = '\n';
    int sent;
    {
      std::lock_guard<std::mutex> g(l.sock_lock);
      sent = tcp_send(l.sock, buf, n);
    }
    if (sent != n) {
      history_put(cs, "#ERROR: Collect - TCP Send!");
      return 0;
    }
    return 1;
  }
  program_side().beep(Beep::Stop);
  return 1;
}

void drv_cancel() {
  ClientState& cs = client();
  Link& l = L();
  int kind = cs.link.link_kind;
  if (kind & LINK_LOCAL) {
    cs.link.link_status = 1;
    cs.link.cancel_marker = true;
    command_cancel();
    // After every report of the cancel (both prompts included): the batch is over here.
    static const uint8_t marker[] = {'$', '~'};
    // Never waiting: this may run on the client thread, the queue's only reader. A full queue
    // leaves the prompts to end the batch as before.
    if (report_put(marker, 2, false) != 0) {
      cs.link.cancel_marker = false;
      cs.link.link_status = 0;
    }
    wake();
  } else if (kind & LINK_TCP) {
    cs.link.link_status = 1;
    cs.link.cancel_sent = true;
    cs.link.watchdog = WATCHDOG_START;
    uint8_t esc = 27;
    std::lock_guard<std::mutex> g(l.sock_lock);
    tcp_send(l.sock, &esc, 1);
  } else {
    program_side().beep(Beep::Stop);
  }
}

}  // namespace qlx
