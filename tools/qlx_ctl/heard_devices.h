#pragma once
// The devices the interface hears, as the driver lists them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qlx_ctl/ctl.h"

namespace qlx::ctl {

struct HeardDevice {
  int net = 0;
  uint32_t serial = 0;
  int signal = 0;
  int age = 0;  // seconds since last heard
  int status = 0;
  int dongle = 0;    // the one that hears it best
  std::string name;  // from the name cache, empty when unknown
};

// Waits (program time) until the running batch has ended, passing report lines on; false
// when it did not end within limit_ms.
bool wait_batch(const Ctl& ctl, uint64_t limit_ms);
// Asks the driver for its list once and returns it, sorted by serial.
std::vector<HeardDevice> request_device_list(const Ctl& ctl);
// Listens up to wait_ms for the device, asking for the list every two seconds.
std::optional<HeardDevice> find_device(const Ctl& ctl, uint32_t serial, uint64_t wait_ms);
// Listens for wait_ms, then returns the list.
std::vector<HeardDevice> listen_for(const Ctl& ctl, uint64_t wait_ms);

nlohmann::json device_json(const HeardDevice& d);
// "01:00A101"
std::string device_text(int net, uint32_t serial);

}  // namespace qlx::ctl
