/*
 * Prints boxes, history lines and the driver's queued reports on stderr, which leaves stdout to
 * the results. No box waits for a person: show_box derives the answer from the buttons alone. With
 * quiet set, only boxes of level Error and above are printed.
 */
#include "tools/qlx_ctl/ctl_side.h"

#include <cstdio>
#include <cstring>

#include "driver/client/client_state.h"

namespace qlx::ctl {

int CtlSide::show_box(MsgLevel level, const std::string& caption, const std::string& text,
                      Buttons buttons) {
  (void)caption;
  if (!quiet || level >= MsgLevel::Error) {
    const char* word = level == MsgLevel::Warning ? "warning: "
                       : level >= MsgLevel::Error ? "error: "
                                                  : "";
    std::string t = text;
    for (char& c : t)
      if (c == '\n') c = ' ';
    // The workflows' texts may say "Error: ..." themselves; one word is enough.
    for (const char* said : {"Error: ", "ERROR: ", "Warning: ", "WARNING: "})
      if (*word && t.rfind(said, 0) == 0) t.erase(0, std::strlen(said));
    std::fprintf(stderr, "qlx_ctl: %s%s\n", word, t.c_str());
  }
  // No question is ever agreed to: yes/no boxes get No, and other button sets with a choice get
  // Cancel.
  switch (buttons) {
    case Buttons::Ok:
      return ANSWER_OK;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
      return ANSWER_NO;
    default:
      return ANSWER_CANCEL;
  }
}

void CtlSide::history_line(const std::string& line) {
  if (!quiet) std::fprintf(stderr, "%s\n", line.c_str());
}

void pump_reports(bool quiet, const std::function<void()>& before_print) {
  char buf[300];
  bool first = true;
  while (drv_next_report(buf) > 0) {
    // With quiet the lines are still taken from the queue, so they cannot turn up in a later call.
    if (buf[0] != '#' || quiet) continue;
    if (first && before_print) before_print();
    first = false;
    std::fprintf(stderr, "%s\n", buf + 1);
  }
}

}  // namespace qlx::ctl
