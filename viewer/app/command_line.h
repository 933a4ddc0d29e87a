#pragma once
// The viewer's command line: [FILE], or FILE --export OUT [--size WxH].
#include <string>
#include <vector>

namespace qlx {

struct ViewerArgs {
  enum Status { Ok, Usage, BadExport } status = Ok;
  std::string file;
  std::string export_path;  // empty: show the window
  int width = 1280, height = 800;
  std::string error;          // for BadExport
  bool wants_export = false;  // --export was given, so there may be no display for a box
};

ViewerArgs parse_viewer_args(const std::vector<std::string>& args);

inline constexpr const char* VIEWER_USAGE = "Illegal Option. Use:\n[FILE]   File to be viewed";

}  // namespace qlx
