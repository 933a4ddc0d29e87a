#pragma once
// The housekeeping values a device sends with an identify or a measurement, and what the
// workflows derive from its parameter set.
#include <cstdint>
#include <vector>

#include "common/formats/d_node.h"
#include "workflows/workflow_host.h"

namespace qlx {

// Decodes a reply into the program-wide identify values (they replace the previous ones);
// the values also stay in the decoder's slots for listing. A decoder fault is reported
// (history line and Error box) and what was decoded before it is kept. Returns the
// decoder's result code.
int device_values_decode(WorkflowHost& host, const std::vector<uint8_t>& reply, uint32_t serial);

// The values the last decode left in the decoder's slots: channel and housekeeping values.
int decoded_value_count();

// Seconds the server's clock is off for an internet-capable device (modem type and mode
// both set), else 0; `from_set` tells which.
int server_balance(const DNode& node, bool* from_set = nullptr);

}  // namespace qlx
