#pragma once
// Joins the device commands and the device list to the local driver. Programs and tests
// call it once at start, before the first driver_open.
namespace qlx {

void radio_commands_register();

}  // namespace qlx
