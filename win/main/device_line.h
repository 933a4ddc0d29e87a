#pragma once
// The text of one line of the device list box.
#include <string>

#include "driver/client/device_flags.h"
#include "workflows/shell_driver.h"

namespace qlx {

constexpr int STATION_NET = 0xAA;  // HN4V stations: listed, never selectable

// The whole line; bar is the signal bar text of the entry's signal value.
std::string device_line_text(const ShellDevice& d, int dongle_count, const std::string& bar);

}  // namespace qlx
