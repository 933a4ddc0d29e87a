/*
 * Connects the device list with the driver state and the report writer. Each function reads the
 * state it needs, lets the list collect its lines, and writes them only after the list call has
 * returned and released its lock.
 */
#include "driver/radio/hello.h"

#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"
#include "driver/radio/device_list.h"

namespace qlx {
namespace {

// Off the driver thread the lines go through report_try_printf instead of report_printf; binary
// frames take the same way for both.
void write_reports(const ListReports& out, bool driver_thread) {
  for (const ListReport& r : out) {
    if (r.frame)
      report_binary('H', reinterpret_cast<const uint8_t*>(r.text.data()), int(r.text.size()), false,
                    0);
    else if (driver_thread)
      report_printf("%s", r.text.c_str());
    else
      report_try_printf("%s", r.text.c_str());
  }
}

}  // namespace

int hello_from_driver(const uint8_t* msg, int len) {
  DriverState& ds = driver_state();
  if (!ds.hello_enabled.load()) return 0;
  ListReports out;
  int r = device_list().hello_process(msg, len, ds.interface_count.load(), list_now(), out);
  write_reports(out, true);
  return r;
}

int cmd_device_list() {
  DriverState& ds = driver_state();
  int n = ds.interface_count.load();
  uint32_t serials[MAX_INTERFACES] = {};
  for (int i = 0; i < n && i < MAX_INTERFACES; ++i) serials[i] = iface(i).dongle_serial.load();
  ListReports out;
  int mode = ds.arg1.load();
  // Modes 0 and 3 set the switch; the others leave it alone, so polling the list does not end a
  // running watch.
  if (mode == 0 || mode == LIST_MODE_BEACONS) device_list().set_beacon_reports(mode != 0);
  device_list().report(mode, list_now(), serials, n, out);
  write_reports(out, true);
  return RES_OK;
}

int logger_select(uint32_t serial, int net) {
  DriverState& ds = driver_state();
  ListReports out;
  LoggerChoice c =
      device_list().select(serial, net, ds.selected.load(), ds.interface_count.load(), out);
  // A net of -1 means that the requested one was right, and arg2 keeps its value.
  if (c.net >= 0) ds.arg2.store(c.net);
  write_reports(out, false);
  return c.interface;
}

}  // namespace qlx
