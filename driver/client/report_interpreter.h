#pragma once
// The report interpreter: every report line and binary report frame that reaches the client,
// from the local driver or a remote one, passes through here on the client thread.
#include <cstdint>

#include "driver/client/client_state.h"

namespace qlx {

// Handles one report line (no terminator) or binary report frame of len bytes.
void interpret_report(ClientState& cs, const uint8_t* line, int len);
inline void interpret_report(ClientState& cs, const char* line, int len) {
  interpret_report(cs, reinterpret_cast<const uint8_t*>(line), len);
}

}  // namespace qlx
