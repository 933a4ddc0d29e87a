#pragma once
// The console side of qlx_ctl: boxes and history lines go to stderr ("-q" keeps only what
// went wrong), questions get their safe answer, beeps are silent.
#include <functional>

#include "common/core/program_side.h"

namespace qlx::ctl {

class CtlSide : public ConsoleSide {
 public:
  bool quiet = false;
  int show_box(MsgLevel level, const std::string& caption, const std::string& text,
               Buttons buttons) override;
  void history_line(const std::string& line) override;
};

// Takes the lines the driver client queued: history lines ("#...") to stderr unless -q;
// lines of the terminal are dropped.
// before_print runs once before the first line is printed (a progress bar clears its line).
void pump_reports(bool quiet, const std::function<void()>& before_print = {});

}  // namespace qlx::ctl
