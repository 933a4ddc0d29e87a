#pragma once
// The driver side of the device list: HELLOs taken by the driver thread, the list report of
// command 10 and the interface choice of `s`.
#include <cstdint>

namespace qlx {

// A received `h` message with a HELLO command, taken on the driver thread (idle drain or
// inside a wait). Ignored while HELLOs are not enabled. Returns 1 when a new message was
// stored.
int hello_from_driver(const uint8_t* msg, int len);
// Command 10.
int cmd_device_list();
// For `s` on the client thread: the interface to use, -1 when the device is not listed;
// rewrites arg2 when the device was heard on another net.
int logger_select(uint32_t serial, int net);

}  // namespace qlx
