// The driver thread: runs one numbered command at a time and reports how it ended.
#include "driver/link/driver_thread.h"

#include <atomic>
#include <thread>

#include "common/core/clock.h"
#include "driver/link/command_table.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_internal.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"

namespace qlx {
namespace {

std::atomic<bool> g_stop{false};
std::thread g_thread;

bool is_hello(const uint8_t* msg, int len) {
  if (len < 11 || msg[0] != LINK_RADIO_RX) return false;
  uint8_t cmd = msg[10];  // radio frame offset 9
  return cmd == 0xF5 || cmd == 0x00 || cmd == 0xF6;
}

void drain_idle() {
  DriverState& d = driver_state();
  uint8_t buf[256];
  const auto& hello = device_hooks().hello_process;
  for (;;) {
    int n = int(queue_get(d.rx_queue, buf));
    if (n == 0) return;
    if (hello && is_hello(buf, n)) hello(buf, n);
  }
}

void run_command(int number) {
  DriverState& d = driver_state();
  d.duration_ms = -1;
  uint64_t t0 = tick_ms();
  int result;
  const DriverCommand& fn = driver_command(number);
  if (fn) {
    result = fn();
  } else {
    report_printf("$E Illegal bk_cmd(%d)", number);
    result = RES_UNKNOWN_CMD;
  }
  if (d.duration_ms == -1) d.duration_ms = int(tick_ms() - t0);
  if (result < 0) {
    if (result == RES_CANCELED)
      report_printf("$I Command Canceled (%d)", number);
    else if (result == RES_TIMEOUT)
      report_printf("$I Command Timeout (%d)", number);
    else
      report_printf("$I Command Failure (%d)", number);
  }
  d.last_result = result;
  if (d.quiet_command == number) return;
  report_printf("$R%d %d", result, d.duration_ms.load());
  if (result < 0) {
    queue_clear(d.command_queue);
    // The batch is over: lines of the next batch must wait for its own end-of-batch line.
    // Cleared before "$>", or a client that answers the prompt at once loses its next batch.
    d.batch_active = 0;
    report_printf("$>");
  }
}

void thread_main() {
  DriverState& d = driver_state();
  int64_t wait = 1;
  while (!g_stop) {
    d.wake.wait(wait);
    wait = 300;
    if (g_stop) break;
    int c = d.command.load();
    if (c == 0) {
      drain_idle();
      continue;
    }
    if (c > 0) run_command(c);
    d.command = 0;
    d.done.set();
    // The client woke on the command's result line and may have found it still running; it
    // starts the batch's next line now instead of at its next pass.
    d.report_ready.set();
  }
}

}  // namespace

bool driver_stopping() {
  return g_stop;
}

bool sleep_unless_canceled(uint64_t ms) {
  DriverState& d = driver_state();
  uint64_t end = tick_ms() + ms;
  for (;;) {
    if (cancel_requested()) return false;
    uint64_t now = tick_ms();
    if (now >= end) return true;
    // rx_arrived is set by a cancel; a message arriving only shortens one step.
    d.rx_arrived.wait(int64_t(end - now));
  }
}

void driver_thread_start() {
  g_stop = false;
  g_thread = std::thread(thread_main);
}

void driver_thread_stop() {
  g_stop = true;
  driver_state().wake.set();
  if (g_thread.joinable()) g_thread.join();
  g_stop = false;
}

}  // namespace qlx
