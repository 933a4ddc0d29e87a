#pragma once
// The identify report in the history: software, memory, clock, battery and the estimates.
#include <cstdint>

#include "common/formats/d_node.h"
#include "common/formats/vp_help.h"
#include "workflows/workflow_host.h"

namespace qlx {

// The clock counts from its reset, not from 1998, up to this many 2-second units.
constexpr int64_t RTC_LOST_MAX = 31536000;

// Writes the report of the current device; pc_time is the PC clock (time98) of the
// identify. 1 when complete, -1 when the software type does not match the parameter set.
int identify_report(WorkflowHost& host, const DNode& node, const IdentifyValues& iv,
                    uint32_t pc_time);

}  // namespace qlx
