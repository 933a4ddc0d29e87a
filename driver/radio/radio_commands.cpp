/*
 * Fills the driver's command table and its device hooks with the functions that talk to devices.
 * The driver then reaches them through command numbers and hooks, and so needs no direct call into
 * the radio code.
 */
#include "driver/radio/radio_commands.h"

#include "driver/link/command_table.h"
#include "driver/link/driver_state.h"
#include "driver/radio/device_list.h"
#include "driver/radio/hello.h"
#include "driver/radio/read_ops.h"
#include "driver/radio/write_ops.h"

namespace qlx {

void radio_commands_register() {
  register_driver_command(6, cmd_echo);
  register_driver_command(7, cmd_release);
  register_driver_command(8, cmd_read_flash);
  register_driver_command(9, cmd_read_memory);
  register_driver_command(10, cmd_device_list);
  register_driver_command(12, cmd_identify_read);
  register_driver_command(14, cmd_measure);
  register_driver_command(15, cmd_flash_chunk);
  register_driver_command(17, cmd_text);
  register_driver_command(18, cmd_param_chunk);
  register_driver_command(19, cmd_reset);
  register_driver_command(21, cmd_clear);
  register_driver_command(24, cmd_radio_off);
  register_driver_command(25, cmd_wake);
  register_driver_command(27, cmd_arm_chunk);

  DeviceHooks h;
  // The hook returns nothing, so the new-message result is dropped here.
  h.hello_process = [](const uint8_t* msg, int len) { hello_from_driver(msg, len); };
  h.logger_select = [](uint32_t serial, int net) { return logger_select(serial, net); };
  h.device_list_clear = [] { device_list().clear(); };
  // The selected interface is read when the hook runs, not at registration, so a later selection
  // takes effect.
  h.device_sync = [](int offset_s) {
    return op_synchronise(driver_state().selected.load(), offset_s);
  };
  h.device_release = [] { op_release(driver_state().selected.load()); };
  // The hooks are handed over in one go, after the last one is set.
  set_device_hooks(h);
}

}  // namespace qlx
