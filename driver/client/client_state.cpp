#include "driver/client/client_state.h"

#include <cstdarg>
#include <cstring>

namespace qlx {

ClientState::ClientState() {
  queue_init(history, history_storage, HISTORY_QUEUE_BYTES);
  history_ready = true;
}

ClientState& client() {
  static ClientState* instance = new ClientState();  // outlives every thread that uses it
  return *instance;
}

void scan_reset(ScanResults& s) {
  std::lock_guard<std::mutex> g(s.lock);
  s.scan_error[0] = 0;
  for (auto& r : s.records) r = ScanRecord{};
  for (auto& x : s.sensors) x = ScannedSensor{};
  s.records_received = s.records_total = 0;
  s.sensors_stored = s.sensors_expected = 0;
  s.scan_seen = false;
  s.scan_state = 0;
}

static void history_vput(ClientState& cs, const char* fmt, va_list ap) {
  char buf[512];
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  if (n < 0) return;
  if (n > 255) n = 255;
  if (n == 0) {
    // An empty line still shows as an empty line in the history.
    buf[0] = 0;
    n = 1;
  }
  queue_put_drop(cs.history, uint32_t(n), buf);
}

void history_put(ClientState& cs, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  history_vput(cs, fmt, ap);
  va_end(ap);
}

void history_put(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  history_vput(client(), fmt, ap);
  va_end(ap);
}

int drv_next_report(ClientState& cs, char* buf) {
  uint32_t n = queue_get(cs.history, buf);
  buf[n] = 0;
  // A stored empty line is one zero byte.
  return n == 1 && buf[0] == 0 ? 1 : int(n);
}

int drv_next_report(char* buf) {
  return drv_next_report(client(), buf);
}

}  // namespace qlx
