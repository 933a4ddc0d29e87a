/*
 * Sends the current device one clock command built from the server balance, then reports the
 * outcome by beep and history line; only result 1 records the clock set.
 */
#include "workflows/synchronise.h"

#include <cstdio>

#include "common/formats/clock_contact_log.h"
#include "common/formats/d_node.h"
#include "workflows/clock_contacts.h"
#include "workflows/device_batch.h"
#include "workflows/device_values.h"

namespace qlx {

int synchronise_device(WorkflowHost& host) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  // Keeps the low 24 bits, so the serial always fits the six hex digits printed below: 0x1234567
  // becomes 234567.
  const unsigned serial = unsigned(st.current_serial) & 0xFFFFFFu;
  int r;
  {
    BusyScope busy(st);
    bool from_set = false;
    int balance = server_balance(par_state().d_node, &from_set);
    if (from_set) history_printf(host, "(Server Balance: %d secs)", balance);
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "t -2 %d", balance);
    // Read before the batch starts, so this and the reading after it bracket the whole transfer.
    const int64_t sent_ms = pc_utc_ms_now();
    r = device_batch(host, cmd, device_caption(st, "Synchronise Device"), TRANSFER_NO_PROGRESS);
    if (r == 1) record_clock_set(host, serial, balance, sent_ms, pc_utc_ms_now());
  }
  if (r == 1) {
    host.beep(Beep::Info);
    history_printf(host, "Synchronise Device #%06X OK", serial);
    return 1;
  }
  host.beep(Beep::Stop);
  history_printf(host, "ERROR: Synchronise Device #%06X failed (%s)", serial,
                 d.result_name(r).c_str());
  st.last_error = LAST_ERROR_SYNCHRONISE;
  return -1;
}

}  // namespace qlx
