// Opening and closing the local driver and its command slot.
#include "driver/link/local_driver.h"

#include <mutex>

#include "common/core/clock.h"
#include "driver/link/command_language.h"
#include "driver/link/command_table.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_internal.h"
#include "driver/link/driver_state.h"
#include "driver/link/driver_thread.h"
#include "driver/link/report_writer.h"

namespace qlx {
namespace {

// driver_open, driver_close and driver_shutdown may come from different threads (the client
// thread, a test's main thread); one of them at a time.
std::recursive_mutex& lifecycle_lock() {
  static std::recursive_mutex m;
  return m;
}

std::mutex& slot_lock() {
  static std::mutex m;
  return m;
}

void clear_device_list() {
  if (device_hooks().device_list_clear) device_hooks().device_list_clear();
}

// Drops the oldest report line when the queue is nearly full: for a wait on the driver
// thread by the thread that would otherwise read the queue.
void make_report_room() {
  DriverState& d = driver_state();
  if (queue_free(d.report_queue) < 256) {
    uint8_t dump[256];
    queue_get(d.report_queue, dump);
  }
}

// The interface resets that opening and closing do: a client that restarts the interfaces
// (`R1`) gets one result and one prompt, the restart's, not those of these besides. A failure
// is still told in its "$I" line.
int run_quiet(int bk_cmd, int limit_ms) {
  DriverState& d = driver_state();
  d.quiet_command = bk_cmd;
  int r = command_start(bk_cmd, limit_ms, true);
  d.quiet_command = 0;
  return r;
}

void close_all_interfaces() {
  DriverState& d = driver_state();
  for (int i = 0; i < MAX_INTERFACES; ++i) dongle_close(iface(i));
  d.interface_count = 0;
}

}  // namespace

int driver_open() {
  std::lock_guard<std::recursive_mutex> g(lifecycle_lock());
  DriverState& d = driver_state();
  register_link_commands();
  queue_clear(d.rx_queue);
  queue_clear(d.report_queue);
  queue_clear(d.command_queue);
  d.start_tick = tick_ms();
  d.interface_count = 0;
  d.selected = 0;
  int open = 0;
  for (int i = 0; i < MAX_INTERFACES; ++i) {
    Interface& itf = iface(i);
    if (itf.port) dongle_close(itf);
    itf.status = DONGLE_NO_MESSAGE;
    itf.send_errors = 0;
    itf.rx_frames = 0;
    itf.tx_frames = 0;
    if (dongle_open(itf) != 0) break;
    ++open;
  }
  d.interface_count = open;
  queue_clear(d.rx_queue);
  queue_clear(d.report_queue);
  if (!d.started) {
    driver_thread_start();
    d.started = true;
  }
  if (open == 0) return -1;
  run_quiet(2, 2000);
  int ready = 0;
  for (int i = 0; i < open; ++i) {
    int st = iface(i).status;
    if (st == DONGLE_BOOT_LOADER)
      report_try_printf("$I No Firmware on Interface %d", i);
    else if (st < 2)
      report_try_printf("$I Bad Interface %d", i);
    else
      ++ready;
  }
  clear_device_list();
  if (ready == 0) return -4;
  if (ready == open)
    report_try_printf("$I Init %d Interfaces OK", ready);
  else
    report_try_printf("$I Init only %d/%d Interfaces OK", ready, open);
  return open;
}

void driver_close() {
  std::lock_guard<std::recursive_mutex> g(lifecycle_lock());
  DriverState& d = driver_state();
  if (!d.started) return;
  if (d.command != 0) command_cancel();
  run_quiet(20, 2000);
  close_all_interfaces();
  queue_clear(d.rx_queue);
  queue_clear(d.report_queue);
  queue_clear(d.command_queue);
  d.hello_enabled = false;
  d.batch_active = 0;
  clear_device_list();
}

void driver_shutdown() {
  std::lock_guard<std::recursive_mutex> g(lifecycle_lock());
  DriverState& d = driver_state();
  if (d.started) {
    if (d.command != 0) command_cancel();
    driver_thread_stop();
    d.started = false;
  }
  d.command = 0;
  close_all_interfaces();
  set_dongle_transport(nullptr);
  queue_clear(d.rx_queue);
  queue_clear(d.report_queue);
  queue_clear(d.command_queue);
  d.hello_enabled = false;
  d.batch_active = 0;
  clear_device_list();
}

bool is_too_long_record(const uint8_t* rec, int len) {
  if (len != COMMAND_LINE_MAX) return false;
  for (int i = 0; i < len; ++i)
    if (rec[i] != 0) return false;
  return true;
}

int command_put(const void* line, int len) {
  DriverState& d = driver_state();
  if (!d.started) return 1;
  const auto* p = static_cast<const uint8_t*>(line);
  static const uint8_t too_long[COMMAND_LINE_MAX] = {};
  if (len > COMMAND_LINE_MAX) {
    p = too_long;
    len = COMMAND_LINE_MAX;
  }
  if (len > 0 && p[0] == '.') d.batch_active = 1;
  if (queue_put(d.command_queue, uint32_t(len > 0 ? len : 0), p) != 0) {
    d.batch_active = 1;
    return 0;
  }
  return 1;
}

int command_start(int bk_cmd, int limit_ms, bool wait) {
  DriverState& d = driver_state();
  if (!d.started) return 0;
  int expected = 0;
  {
    // Number and deadline change together, so a deadline check never pairs a new command
    // with the previous one's deadline.
    std::lock_guard<std::mutex> g(slot_lock());
    if (!d.command.compare_exchange_strong(expected, bk_cmd)) {
      report_try_printf("$E BK New Command while Old Command active (N:%d/O:%d)", bk_cmd, expected);
      return RES_NOT_FINISHED;
    }
    d.deadline = tick_ms() + uint64_t(limit_ms < 0 ? 0 : limit_ms);
  }
  d.wake.set();
  if (!wait) return 0;
  while (command_busy() == 1) {
    make_report_room();
    d.done.wait(50);
  }
  return d.last_result;
}

int command_busy() {
  DriverState& d = driver_state();
  bool expired;
  {
    std::lock_guard<std::mutex> g(slot_lock());
    int c = d.command;
    if (c == 0) return 0;
    expired = c != -1 && tick_ms() > d.deadline;
  }
  if (expired) command_cancel();
  return 1;
}

int command_cancel() {
  DriverState& d = driver_state();
  queue_clear(d.command_queue);
  int c = d.command;
  while (c > 0 && !d.command.compare_exchange_weak(c, -1)) {
  }
  bool failed = false;
  if (c != 0) {
    d.rx_arrived.set();
    d.wake.set();
    // The caller may be the report queue's only reader: a command waiting for room there
    // would never see the cancel.
    for (int i = 0; i < 1000 && d.command != 0; ++i) {
      make_report_room();
      d.done.wait(10);
    }
    failed = c > 0 && d.command == 0 && d.last_result < 0;
  }
  // An opening's own reset that ran out of time ends no batch of a client's.
  bool quiet = c > 0 && c == d.quiet_command;
  if (!quiet) report_try_printf("$>");
  d.last_result = 1;
  d.batch_active = 0;
  return failed && !quiet ? 2 : 1;
}

}  // namespace qlx
