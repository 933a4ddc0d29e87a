#pragma once
// "Synchronise Clock": the current device's clock is set from the PC's.
#include "workflows/workflow_host.h"

namespace qlx {

// 1 on success; otherwise last_error LAST_ERROR_SYNCHRONISE.
int synchronise_device(WorkflowHost& host);

}  // namespace qlx
