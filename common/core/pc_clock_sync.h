#pragma once
// Whether this PC's own clock is kept to a time server, as the system's time service says:
// "yes", "no", or "unknown" where neither systemd-timesyncd nor chrony answers. Offsets of
// logger clocks are only as good as the PC clock they are measured against.
#include <string>

namespace qlx {

// Asked at most once a minute; the services are run directly (no shell) with a short limit.
std::string pc_clock_sync_state();

}  // namespace qlx
