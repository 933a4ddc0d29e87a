#pragma once
// Driver commands that fetch information from the selected device.
#include <cstdint>

namespace qlx {

// Each runs on the driver thread against driver_state().selected and returns the result.
int op_release(int slot);
int op_identify(int slot);
// Reads CPU flash [start, start+len) in chunks of 128 bytes, reporting each as an addressed
// frame of `type`. The 16 low address bits go to the device.
int op_read_flash(int slot, int start, int len, char type);
// Reads data memory [start, start+len) as frames of type `U`.
int op_read_memory(int slot, uint32_t start, uint32_t len);

int cmd_release();        // 7
int cmd_identify_read();  // 12
int cmd_read_flash();     // 8
int cmd_read_memory();    // 9
int cmd_measure();        // 14
int cmd_echo();           // 6

}  // namespace qlx
