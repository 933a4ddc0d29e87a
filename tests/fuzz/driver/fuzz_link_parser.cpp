// Any bytes as the command lines of a client: one line per line feed, queued and parsed as the
// client thread does, each batch closed with "." and run until it ends. No driver policy is
// set (so X, G and setting the clock are refused) and no dongle can be found.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/core/clock.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"
#include "driver/radio/device_list.h"
#include "driver/radio/radio_commands.h"
#include "tests/fuzz/driver/fuzz_driver_common.h"

namespace {

// Program milliseconds one input may run before it is canceled as a client would.
constexpr uint64_t INPUT_LIMIT_MS = 3000;

void start_driver() {
  static bool started = [] {
    using namespace qlx;
    fuzz::quiet_program();
    // Every deadline and pause of the commands passes a hundred times faster.
    set_time_scale(0.01);
    set_dongle_transport(std::make_unique<fuzz::NoDongles>());
    radio_commands_register();
    driver_open();
    // The driver thread must be gone before the statics it uses are.
    std::atexit([] { driver_shutdown(); });
    return true;
  }();
  (void)started;
}

void drain_reports() {
  uint8_t rec[260];
  while (qlx::report_get(rec) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlx;
  start_driver();
  DriverState& d = driver_state();
  // Lines end with a line feed; a binary command frame ends after the length in its third
  // byte, whatever it contains, as a client sends it.
  size_t i = 0;
  while (i < size) {
    size_t n;
    if (data[i] == '*' && i + 2 < size) {
      n = std::min<size_t>(3 + data[i + 2], size - i);
    } else {
      const void* nl = std::memchr(data + i, '\n', size - i);
      n = nl ? size_t(static_cast<const uint8_t*>(nl) - (data + i)) : size - i;
    }
    if (n > 0) command_put(data + i, int(n));
    i += n;
    if (i < size && data[i] == '\n') ++i;
  }
  command_put(".", 1);
  uint64_t end = tick_ms() + INPUT_LIMIT_MS;
  while (tick_ms() < end) {
    parse_next();
    drain_reports();
    if (d.batch_active == 0 && command_busy() == 0 && queue_used(d.command_queue) == 0) break;
    report_wait(5);
  }
  if (command_busy()) command_cancel();
  queue_clear(d.command_queue);
  drain_reports();
  d.batch_active = 0;
  d.selected = 0;
  d.hello_enabled = false;
  device_list().clear();
  return 0;
}
