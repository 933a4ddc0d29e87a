#pragma once
// Each contact that reads or sets a logger's clock leaves its offset in the logger's clock
// log, with the PC's clock-sync state, so that the store can correct reading times later.
#include <cstdint>

#include "workflows/workflow_host.h"

namespace qlx {

// A clock reading (2-second units, local standard time) answered between sent and answered
// (Unix ms of the PC clock).
void record_clock_reading(WorkflowHost& host, uint32_t serial, uint32_t rtc_2sec,
                          int64_t sent_utc_ms, int64_t answered_utc_ms, const char* kind);
// The clock was set to the PC's time plus balance_s between sent and answered.
void record_clock_set(WorkflowHost& host, uint32_t serial, int balance_s, int64_t sent_utc_ms,
                      int64_t answered_utc_ms);

}  // namespace qlx
