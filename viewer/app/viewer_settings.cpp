/*
 * Keeps the settings in a text file whose opening goes by position: 256 colour numbers, one a
 * line, then the printer and the autoprint state. Lines of key=value follow in any order. read and
 * write have to agree on that opening, since nothing in it is labelled.
 */
#include "viewer/app/viewer_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qlx {

std::string viewer_ini_path(const std::string& exe_dir) {
  return exe_dir + "/Trendix.ini";
}

bool ViewerSettings::read(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char line[PRINTER_NAME_MAX + 4];
  for (int& c : colors) {
    char num[20];
    // A file that ends early leaves the remaining colours as they were.
    if (!std::fgets(num, sizeof num, f)) break;
    c = int(std::strtol(num, nullptr, 10));
    // A line longer than the number field: drop the rest so the next entry starts fresh.
    if (!std::strchr(num, '\n')) {
      int ch;
      while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
      }
    }
  }
  if (std::fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    if (n > 0 && static_cast<unsigned char>(line[n - 1]) < 32) line[--n] = 0;
    // A name of a single character counts as no printer.
    printer = n <= 1 ? std::string() : std::string(line, n);
  }
  if (std::fgets(line, sizeof line, f)) autoprint = std::atoi(line) != 0 ? AUTOPRINT_ON : 0;
  autoprint_stored = autoprint;
  while (std::fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    while (n > 0 && static_cast<unsigned char>(line[n - 1]) < 32) line[--n] = 0;
    std::string_view l(line, n);
    auto eq = l.find('=');
    // Lines without "=" are skipped. The first one splits the line, so a link may contain more.
    if (eq == std::string_view::npos) continue;
    std::string_view key = l.substr(0, eq), value = l.substr(eq + 1);
    if (key == "about_link" && !value.empty()) about_link = value;
    // Only "1" turns this on, while axes_per_unit is turned off only by "0": odd values fall back
    // to the defaults.
    if (key == "time_axis") time_axis = value == "1";
    if (key == "axes_per_unit") axes_per_unit = value != "0";
  }
  std::fclose(f);
  return true;
}

bool ViewerSettings::write(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  for (int c : colors) std::fprintf(f, "%d\n", c);
  std::fprintf(f, "%s\n", printer.c_str());
  // A missing printer is found out at each start; the file keeps what the user chose.
  std::fprintf(f, "%d\n", autoprint == AUTOPRINT_NO_PRINTER ? autoprint_stored : autoprint);
  std::fprintf(f, "about_link=%s\n", about_link.c_str());
  std::fprintf(f, "time_axis=%d\n", time_axis ? 1 : 0);
  std::fprintf(f, "axes_per_unit=%d\n", axes_per_unit ? 1 : 0);
  // Buffered text may reach the disk only here, so a full disk can first show up as a failed
  // close.
  return std::fclose(f) == 0;
}

}  // namespace qlx
