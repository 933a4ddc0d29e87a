/*
 * Holds the handlers by command number and one set of device hooks, both in function-local
 * statics, so they exist from the first call on, even one made during static initialisation.
 * Nothing here locks, so registration must be over before other threads look anything up.
 */
#include "driver/link/command_table.h"

#include <array>

namespace qlx {
namespace {

// Indexed directly by command number; element 0 stays unused.
std::array<DriverCommand, DRIVER_COMMAND_MAX + 1>& table() {
  static std::array<DriverCommand, DRIVER_COMMAND_MAX + 1> t;
  return t;
}

DeviceHooks& hooks() {
  static DeviceHooks h;
  return h;
}

}  // namespace

void register_driver_command(int bk_cmd, DriverCommand fn) {
  if (bk_cmd >= 1 && bk_cmd <= DRIVER_COMMAND_MAX) table()[bk_cmd] = std::move(fn);
}

// The reference refers to the live table entry, so a later registration changes what it calls.
const DriverCommand& driver_command(int bk_cmd) {
  static const DriverCommand none;
  if (bk_cmd < 1 || bk_cmd > DRIVER_COMMAND_MAX) return none;
  return table()[bk_cmd];
}

void set_device_hooks(DeviceHooks h) {
  hooks() = std::move(h);
}
const DeviceHooks& device_hooks() {
  return hooks();
}

}  // namespace qlx
