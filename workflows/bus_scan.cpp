/*
 * Frames a sensor-bus scan: bus_scan_start sends it, BusScanWait decides when to stop waiting,
 * bus_scan_end collects the table. After a start that returned 1, workflow_busy stays set until
 * bus_scan_end.
 */
#include "workflows/bus_scan.h"

#include <cstdio>

#include "workflows/workflow_host.h"

namespace qlx {

std::string ds_position_command(int number, int position) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "a cw%d,%d", number, position);
  return buf;
}

int bus_scan_start(WorkflowHost& host, const std::string& command) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  st.workflow_busy = true;
  d.set_selected_serial(st.current_serial);  // replies of other devices are only shown
  d.select(st.current_net, st.current_serial);
  // Resets the scan table before the command goes out, so no early reply is wiped.
  d.scan_begin();
  int r = d.command(command);
  if (r == 1) return 1;
  d.scan_finish();
  d.list_mode(false);
  st.workflow_busy = false;
  return r;
}

BusScanResults bus_scan_end(WorkflowHost& host) {
  ShellDriver& d = host.driver();
  int state = d.scan_finish();
  BusScanResults r = d.scan_results();
  // The state from scan_finish replaces the table's own, which by now may only say that the scan
  // was stopped.
  r.state = state;
  d.list_mode(false);
  host.state().workflow_busy = false;
  return r;
}

BusScanWait::BusScanWait(uint64_t now, uint64_t quiet_ms, uint64_t limit_ms)
    : start_(now), last_(now), quiet_(quiet_ms), limit_(limit_ms) {}

bool BusScanWait::over(ShellDriver& d, uint64_t now) {
  if (d.scan_state() != 0) return true;
  if (d.scan_take_seen()) last_ = now;
  // With quiet_ 8000 and the last reply noticed at 10000, this ends the wait at 18000.
  if (quiet_ && now - last_ >= quiet_) return true;
  return now - start_ >= limit_;
}

}  // namespace qlx
