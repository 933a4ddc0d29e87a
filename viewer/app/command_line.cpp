/*
 * Turns the argument list into a ViewerArgs in two stages: one pass collects the options and the
 * file name, then the checks that depend on the whole list run. An unknown option or a second file
 * gives Usage without an error text, while a faulty export gives BadExport with one.
 */
#include "viewer/app/command_line.h"

#include <cstdio>

namespace qlx {
namespace {
constexpr int SIZE_MAX_SIDE = 20000;

// A fourth conversion means trailing text, so "1280x800" yields 3 and passes while "1280x800px"
// yields 4 and fails. The outputs are written after the range check, so a refused size leaves the
// defaults in place.
bool parse_size(const std::string& s, int& w, int& h) {
  int a = 0, b = 0;
  char x = 0, extra = 0;
  if (std::sscanf(s.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X'))
    return false;
  if (a < 16 || b < 16 || a > SIZE_MAX_SIDE || b > SIZE_MAX_SIDE) return false;
  w = a;
  h = b;
  return true;
}
}  // namespace

ViewerArgs parse_viewer_args(const std::vector<std::string>& args) {
  ViewerArgs out;
  bool have_file = false, have_export = false;
  // Held until the loop ends, because these options may stand before --export on the command line.
  std::string size, chart_option;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--export" || a == "--size") {
      if (i + 1 >= args.size()) {
        out.status = ViewerArgs::BadExport;
        out.error = a + " needs a value";
        return out;
      }
      if (a == "--export") {
        out.export_path = args[++i];
        have_export = true;
      } else {
        size = args[++i];
      }
      continue;
    }
    if (a == "--time-axis" || a == "--axes-per-unit" || a == "--single-axis") {
      if (a == "--time-axis") out.time_axis = true;
      if (a == "--axes-per-unit") out.axes_per_unit = 1;
      if (a == "--single-axis") out.axes_per_unit = 0;
      chart_option = a;
      continue;
    }
    if (!a.empty() && a[0] == '-') {
      out.status = ViewerArgs::Usage;
      return out;
    }
    if (have_file) {
      out.status = ViewerArgs::Usage;
      return out;
    }
    out.file = a;
    have_file = true;
  }
  // The chart options belong to an export; the window keeps them in its settings.
  if ((!size.empty() || !chart_option.empty()) && !have_export) {
    out.status = ViewerArgs::Usage;
    return out;
  }
  if (have_export) {
    if (!have_file) {
      out.status = ViewerArgs::BadExport;
      out.error = "--export needs the file to draw";
    } else if (!size.empty() && !parse_size(size, out.width, out.height)) {
      out.status = ViewerArgs::BadExport;
      out.error = "bad --size '" + size + "' (use WxH, e.g. 1280x800)";
    }
  }
  return out;
}

}  // namespace qlx
