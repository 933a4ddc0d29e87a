#pragma once
// The text of one line of the device list box.
#include <string>

#include "workflows/shell_driver.h"

namespace qlx {

constexpr int STATION_NET = 0xAA;  // HN4V stations: listed, never selectable

// The part of a line that tells the device's state from its status byte.
std::string device_flags_text(uint8_t status);
// The whole line; bar is the signal bar text of the entry's signal value.
std::string device_line_text(const ShellDevice& d, int dongle_count, const std::string& bar);

}  // namespace qlx
