/*
 * Runs one command on the current device from selection to result, and builds the caption for such
 * a run.
 */
#include "workflows/device_batch.h"

#include <cstdio>

namespace qlx {

int device_batch(WorkflowHost& host, const std::string& command, const std::string& caption,
                 int mode) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  d.select(st.current_net, st.current_serial);
  d.command(command);
  int r = host.transfer_wait(caption, mode);
  // Done whatever the result, so a failed batch also returns to listening.
  d.list_mode(false);
  return r;
}

std::string device_caption(const ShellState& st, const char* what) {
  char buf[96];
  // Net 5 and serial 0xA1B2 give "<what> 05:#00A1B2".
  std::snprintf(buf, sizeof buf, "%s %02X:#%06X", what, st.current_net & 0xFF,
                unsigned(st.current_serial) & 0xFFFFFFu);
  return buf;
}

}  // namespace qlx
