#include "driver/link/driver_state.h"

namespace qlx {

DriverState& driver_state() {
  // Never destroyed: receive and driver threads may still touch it while statics go away.
  static DriverState* s = [] {
    auto* d = new DriverState;
    d->rx_storage.reset(new uint8_t[RX_QUEUE_BYTES]);
    d->report_storage.reset(new uint8_t[REPORT_QUEUE_BYTES]);
    d->command_storage.reset(new uint8_t[COMMAND_QUEUE_BYTES]);
    queue_init(d->rx_queue, d->rx_storage.get(), RX_QUEUE_BYTES);
    queue_init(d->report_queue, d->report_storage.get(), REPORT_QUEUE_BYTES);
    queue_init(d->command_queue, d->command_storage.get(), COMMAND_QUEUE_BYTES);
    return d;
  }();
  return *s;
}

}  // namespace qlx
