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
  bool time_axis = false;     // --time-axis: points at their times
  int axes_per_unit = -1;     // --axes-per-unit 1, --single-axis 0, -1: as the settings say
};

ViewerArgs parse_viewer_args(const std::vector<std::string>& args);

inline constexpr const char* VIEWER_USAGE = "Illegal Option. Use:\n[FILE]   File to be viewed";
// --help, on the terminal.
inline constexpr const char* VIEWER_HELP =
    "usage: Trendix2 [FILE.csv]\n"
    "       Trendix2 FILE.csv --export OUT.png|.pdf|.svg [--size WxH] [--time-axis]\n"
    "                [--axes-per-unit|--single-axis]\n"
    "The chart viewer for the CSV files of the logger shell.\n"
    "  --export OUT   draw the chart into OUT without a window (default size 1280x800)\n"
    "  --time-axis    (with --export) place the points at their times, not line numbers\n"
    "  --axes-per-unit, --single-axis\n"
    "                 (with --export) one y axis per unit, or one for all\n"
    "  --version      print the version and exit\n"
    "  --help         print this text and exit\n"
    "Environment: QLX_HOME (one folder for settings and data). See Trendix2(1).\n";

}  // namespace qlx
