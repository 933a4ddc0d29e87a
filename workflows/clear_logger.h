#pragma once
// "Clear Logger": the current device's memory is erased after two confirmations.
#include "workflows/workflow_host.h"

namespace qlx {

// 1 cleared, 0 cancelled (nothing sent), -1 the device did not clear.
int clear_logger(WorkflowHost& host);

}  // namespace qlx
