#pragma once
// The words a device list shows for the status byte of a device's HELLO.
#include <cstdint>
#include <string>

namespace qlx {

// " *" or " **" (recording), " <ALARM>" or " (Alarm)", or " <<BOOT(n)>>" for a device in its
// boot loader; empty for status 0.
std::string device_flags_text(uint8_t status);

}  // namespace qlx
