#pragma once
// The interpreter's handlers that live in their own units.
#include "driver/client/client_state.h"

namespace qlx {

// A "$H" line (the text after "$H").
void device_list_line(ClientState& cs, const char* text);
// A "$T" text (after "$T" and one optional space) that may be a sensor-scan reply.
void scan_reply(ClientState& cs, const char* text);

inline bool upload_stopped(ClientState& cs) {
  return cs.status.upload_halted;
}
inline void stop_upload(ClientState& cs) {
  cs.status.upload_halted = true;
}

}  // namespace qlx
