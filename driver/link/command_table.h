#pragma once
// The dispatcher's table of numbered driver commands and the hooks through which the device
// layer joins the local driver. The link layer fills in its own commands (1, 2, 3, 5, 13, 16,
// 20, 22, 23, 26); the device layer registers the rest once at program start, before the
// first driver_open, so this layer never depends on it.
#include <cstdint>
#include <functional>

namespace qlx {

constexpr int DRIVER_COMMAND_MAX = 27;

// Runs on the driver thread with the arguments in driver_state(); returns the result code
// (1 success, negative failure). The target is driver_state().selected.
using DriverCommand = std::function<int()>;

// Replaces the handler of a number (1..DRIVER_COMMAND_MAX); an empty function removes it.
void register_driver_command(int bk_cmd, DriverCommand fn);
// The handler, or an empty function (the dispatcher then reports "$E Illegal bk_cmd(%d)").
const DriverCommand& driver_command(int bk_cmd);

struct DeviceHooks {
  // A received `h` message (the whole queue record) whose device command is 0xF5, 0x00 or
  // 0xF6, taken while the driver is idle. Driver thread.
  std::function<void(const uint8_t* msg, int len)> hello_process;
  // For `s` with more than one interface and a serial: picks the interface (returned; -1
  // when the device is not listed) and may rewrite arg2 with the listed net. Client thread.
  std::function<int(uint32_t serial, int net)> logger_select;
  // Empties the device list (driver_open, driver_close).
  std::function<void()> device_list_clear;
  // Command 13's device part: synchronise the selected device's clock with the offset in
  // seconds, returning the result; then the device is released.
  std::function<int(int offset_s)> device_sync;
  std::function<void()> device_release;
};

// Installs the hooks (before the first driver_open); members left empty are skipped.
void set_device_hooks(DeviceHooks hooks);
const DeviceHooks& device_hooks();

}  // namespace qlx
