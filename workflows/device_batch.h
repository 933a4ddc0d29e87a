#pragma once
// The shape every device workflow shares: the current device becomes the target, the
// command goes out, the host waits for its end, and the driver goes back to listening for
// the device list.
#include <string>

#include "workflows/workflow_host.h"

namespace qlx {

// The result code of the batch (1 success). The caller holds workflow_busy.
int device_batch(WorkflowHost& host, const std::string& command, const std::string& caption,
                 int mode);

// "<what> %02X:#%06X" with the current net and serial.
std::string device_caption(const ShellState& st, const char* what);

// Sets workflow_busy for a scope, so the device-list poll stays away from the workflow's
// batches and every way out clears it again.
class BusyScope {
 public:
  explicit BusyScope(ShellState& st) : st_(st) { st_.workflow_busy = true; }
  ~BusyScope() { st_.workflow_busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  ShellState& st_;
};

}  // namespace qlx
