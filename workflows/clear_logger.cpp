/*
 * Erases the current device's memory once the same question has been answered with OK twice. A
 * cancel at either question returns before anything is sent.
 */
#include "workflows/clear_logger.h"

#include <cstdio>

#include "common/formats/d_node.h"
#include "common/formats/vp_help.h"
#include "workflows/device_batch.h"

namespace qlx {

int clear_logger(WorkflowHost& host) {
  ShellState& st = host.state();
  // Only the low 24 bits are shown, as six hex digits: 0x01ABCDEF gives ABCDEF.
  const unsigned serial = unsigned(st.current_serial) & 0xFFFFFFu;
  char text[200];
  std::snprintf(text, sizeof text,
                "Sure to Clear Logger #%06X?\nLogger name: '%s'\nAll Data will be lost.\nOK to "
                "continue Clear?",
                serial, par_state().d_node.user.loggername);
  Question q{"Clear Device (1/2)", text, Buttons::OkCancel, MsgLevel::Warning};
  if (host.ask(q) != ANSWER_OK) {
    host.history_add("Clear Canceled!");
    return 0;
  }
  host.pause_ms(500);
  q.caption = "Clear Device (2/2)";
  if (host.ask(q) != ANSWER_OK) {
    host.history_add("Clear Canceled!");
    return 0;
  }
  int r;
  {
    // The scope ends with the batch, so the flag is clear before success or failure is reported.
    BusyScope busy(st);
    r = device_batch(host, "z", device_caption(st, "Clear Logger"), 0);
  }
  if (r != 1) {
    history_printf(host, "Error: Clear Logger #%06X failed", serial);
    host.beep(Beep::Stop);
    return -1;
  }
  history_printf(host, "Logger #%06X Cleared OK", serial);
  host.beep(Beep::Warning);
  IdentifyValues& iv = identify_values();
  // The memory figures kept from the last identify no longer fit an erased device; after a failure
  // they stay as they were.
  iv.read_mem.value = iv.sapos_mem.value = 0;
  return 1;
}

}  // namespace qlx
