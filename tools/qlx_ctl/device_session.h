#pragma once
// A device command's session: the interface connected, the device found and made current,
// the workflows' host, and the exit status of what went wrong.
#include <memory>
#include <string>

#include "tools/qlx_ctl/console_host.h"
#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/device_arg.h"
#include "workflows/client_driver.h"

namespace qlx::ctl {

struct DeviceSession {
  explicit DeviceSession(Ctl& ctl) : ctl(ctl), host(ctl, drv) {}
  Ctl& ctl;
  ClientDriver drv;
  ConsoleHost host;
  std::string iface;
  DeviceArg device;

  // The DEVICE argument checked, the interface connected and the device made current:
  // EXIT_OK or the status to end with.
  int open(const std::string& device_text);
  // The identify workflow on the current device: EXIT_OK, else failure_status().
  int identify();
  // After a failed workflow: EXIT_UNREACHED when the device did not answer, else EXIT_FAILED.
  int failure_status() const;
};

// "01:00A101"
std::string device_text_of(const DeviceArg& d);
// The identify figures of the current device (after identify) as a JSON object.
nlohmann::json identify_json(const DeviceSession& s);
// The values of the last measurement: channel (1..; null for housekeeping), name, type, unit
// and the value as a number (null with "error" for a measuring error).
nlohmann::json measure_values_json();

}  // namespace qlx::ctl
