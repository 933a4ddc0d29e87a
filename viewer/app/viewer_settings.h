#pragma once
// The viewer's own settings file: the colour table, the printer and the autoprint state.
#include <array>
#include <string>

namespace qlx {

constexpr const char* VIEWER_TITLE = "Trendix2-csv V1.00";
constexpr int COLOR_UNSET = -1;
constexpr int COLOR_PAPER = 0;  // table position of the chart background
constexpr int AUTOPRINT_OFF = 0, AUTOPRINT_ON = 1, AUTOPRINT_NO_PRINTER = -1;
constexpr size_t PRINTER_NAME_MAX = 258;
constexpr const char* DEFAULT_ABOUT_LINK = "https://qlx.example.org/";

struct ViewerSettings {
  // In the byte order of the settings file, red lowest (0x00BBGGRR), so existing files keep
  // their colours; COLOR_UNSET where none was chosen. Position k >= 2 is the k-th item of the
  // channel list.
  std::array<int, 256> colors;
  std::string printer;
  int autoprint = AUTOPRINT_OFF;
  // What the user chose for autoprint, kept while a missing printer holds `autoprint` at
  // AUTOPRINT_NO_PRINTER, so finding a printer again does not switch autoprint on.
  int autoprint_stored = AUTOPRINT_OFF;
  // Lines "key=value" after the autoprint line; files without them keep the defaults.
  // The about box's link when no "ablink.dat" names one.
  std::string about_link = DEFAULT_ABOUT_LINK;
  // Points at their times rather than their line numbers.
  bool time_axis = false;
  // One y axis per unit, housekeeping channels hidden at first; off: the single axis.
  bool axes_per_unit = true;
  bool changed = false;

  ViewerSettings() { colors.fill(COLOR_UNSET); }

  // A missing file leaves the defaults; false then.
  bool read(const std::string& path);
  // Written anew; false when the file cannot be written.
  bool write(const std::string& path) const;
};

// The file beside the other settings: Trendix.ini in the home directory.
std::string viewer_ini_path(const std::string& exe_dir);

}  // namespace qlx
