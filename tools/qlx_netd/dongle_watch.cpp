/*
 * Keeps a daemon that started without an open dongle looking for one, and logs why none is open.
 * The constructor logs the first reason; poll() then takes a census once its time has come and
 * calls driver_open() only when a dongle was counted. Both store last_reason_, so an unchanged
 * reason is logged once.
 */
#include "tools/qlx_netd/dongle_watch.h"

#include <chrono>

#include "common/core/log.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"

namespace qlx {
namespace {

// Real time: the watch runs on the wall clock, whatever the driver's time scale.
unsigned long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

const char* no_dongle_reason(int dongles, int inaccessible, bool failed) {
  if (failed) return "the USB devices cannot be listed";
  // Permission is the reason only when no dongle was counted: dongles 1 with inaccessible 1 gives
  // the next text.
  if (inaccessible > 0 && dongles == 0)
    return "a USB device of the dongles' maker is there but may not be opened (no permission: "
           "install the dongle udev rules and give this user the group plugdev)";
  if (dongles > 0) return "the dongle does not answer (unplug it and plug it in again)";
  return "no dongle is plugged in";
}

DongleWatch::DongleWatch(int opened, unsigned look_every_ms) : look_every_ms_(look_every_ms) {
  if (opened > 0) return;
  DongleCensus c = dongle_census();
  last_reason_ = no_dongle_reason(c.dongles, c.inaccessible, c.failed);
  log_printf("qlx_netd: no dongle open: %s; waiting for one\n", last_reason_);
  next_look_ = now_ms() + look_every_ms_;
}

int DongleWatch::poll() {
  if (driver_state().interface_count > 0 || now_ms() < next_look_) return 0;
  next_look_ = now_ms() + look_every_ms_;
  DongleCensus c = dongle_census();
  if (c.dongles > 0) {
    int opened = driver_open();
    if (opened > 0) {
      log_printf("qlx_netd: dongle plugged in: %s open\n", interfaces_text(opened).c_str());
      last_reason_ = nullptr;
      return opened;
    }
  }
  const char* why = no_dongle_reason(c.dongles, c.inaccessible, c.failed);
  // Comparing pointers is enough: each reason is a string literal from one return statement, so
  // its address stays the same.
  if (why != last_reason_) log_printf("qlx_netd: no dongle open: %s; waiting for one\n", why);
  last_reason_ = why;
  return 0;
}

}  // namespace qlx
