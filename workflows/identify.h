#pragma once
// "Identify Device": the current device's housekeeping values and parameter set are read,
// the set is archived in the logger's folder and the report goes into the history.
#include "workflows/workflow_host.h"

namespace qlx {

// The identify of the current device. 1 when the device was identified (device_state 2);
// otherwise last_error is LAST_ERROR_IDENTIFY and device_state 1.
int identify_device(WorkflowHost& host);

// "New Directory ..." lines for the folders logger_dirs reports as created.
void new_directory_lines(WorkflowHost& host, int created, uint32_t serial);

}  // namespace qlx
