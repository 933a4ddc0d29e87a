#pragma once
// Driver commands that change something on the selected device.
namespace qlx {

// The device part of command 13: two attempts at setting the device clock. Device time is
// arg1 when that is 1 or more, else the PC's local time plus offset_s in 2-second units.
int op_synchronise(int slot, int offset_s);

int cmd_text();         // 17
int cmd_clear();        // 21
int cmd_reset();        // 19
int cmd_radio_off();    // 24
int cmd_wake();         // 25
int cmd_arm_chunk();    // 27
int cmd_flash_chunk();  // 15
int cmd_param_chunk();  // 18

}  // namespace qlx
