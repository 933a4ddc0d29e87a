#pragma once
// The export mode: load, draw and write the chart without a window; errors on stderr.
#include "viewer/app/command_line.h"

namespace qlx {

// Needs a QApplication. Returns the process exit status.
int run_export(const ViewerArgs& args, const std::string& home);

}  // namespace qlx
