#pragma once
// "Display Measure": one measurement of the current device, every value in the history.
#include "workflows/workflow_host.h"

namespace qlx {

// 1 when the device measured (the values stay in the decoder's slots and the identify
// values); otherwise last_error LAST_ERROR_MEASURE.
int measure_device(WorkflowHost& host);

// The history line of one decoded value slot of the program-wide decoder.
std::string measure_line(int slot);

}  // namespace qlx
