#pragma once
// The DEVICE argument: "NN:SERIAL" (net and serial in hex) or "SERIAL" alone, whose net
// then comes from the device list.
#include <cstdint>
#include <optional>
#include <string>

namespace qlx::ctl {

struct DeviceArg {
  int net = -1;  // -1: take it from the device list
  uint32_t serial = 0;
};

// Nothing when the text is not of either form (a serial of 1 to 6 hex digits, not 0; a net
// of 1 or 2 hex digits). A "#" before the serial is allowed, as the shell shows it.
std::optional<DeviceArg> parse_device(const std::string& text);

}  // namespace qlx::ctl
