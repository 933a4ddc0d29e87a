#pragma once
// "Coefficients...": after the coefficients dialog ended with its write button, the changed
// set goes to the device through its boot loader, and a new serial number becomes the
// current device.
#include <cstdint>

namespace qlx {

class WorkflowHost;

// `serial0` is the current device's serial before the dialog. 1 written, 0 nothing changed,
// -1 failed (device_state 1).
int coefficients_write(WorkflowHost& host, uint32_t serial0);

}  // namespace qlx
