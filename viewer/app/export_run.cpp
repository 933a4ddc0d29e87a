#include "viewer/app/export_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "viewer/app/background_load.h"
#include "viewer/app/chart_content.h"
#include "viewer/app/chart_export.h"
#include "viewer/app/trend_plot.h"
#include "viewer/app/viewer_settings.h"

namespace qlx {

int run_export(const ViewerArgs& args, const std::string& home) {
  // A FIFO or a device would be read without end, or block: only plain files are drawn.
  struct stat st {};
  if (::stat(args.file.c_str(), &st) != 0) {
    std::fprintf(stderr, "Trendix2: error: Can't open File '%s': %s\n", args.file.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "Trendix2: error: '%s' is no regular file\n", args.file.c_str());
    return 1;
  }
  ViewerSettings settings;
  settings.read(viewer_ini_path(home));
  if (args.time_axis) settings.time_axis = true;
  if (args.axes_per_unit >= 0) settings.axes_per_unit = args.axes_per_unit == 1;
  // No work file: an export draws, it does not list, and parallel exports must not share one.
  LoadOutcome out = load_here(args.file, std::string());
  for (const CsvMessage& m : out.result.messages) {
    std::fprintf(stderr, "Trendix2: %s: %s\n", m.level >= 3 ? "error" : "warning", m.text.c_str());
  }
  if (out.result.code != CSV_OK) return 1;
  // An empty chart from a file of nothing but unreadable lines would pass for a report.
  long unread = 0;
  for (const CsvMessage& m : out.result.messages) unread += m.kind == CsvMessageKind::LineTooLong;
  if (out.result.lines <= unread) {
    std::fprintf(stderr, "Trendix2: error: no line of '%s' could be read\n", args.file.c_str());
    return 1;
  }
  if (settings.axes_per_unit) hide_housekeeping(out.result.channels);
  TrendPlot plot;
  plot.resize(args.width, args.height);
  // The window starts with the events unchecked; a report file shows them.
  show_loaded(plot, std::move(out.data), out.result, settings, true);
  QString err =
      export_chart(plot, QString::fromStdString(args.export_path), args.width, args.height);
  if (!err.isEmpty()) {
    std::fprintf(stderr, "Trendix2: %s\n", err.toLocal8Bit().constData());
    return 3;
  }
  return 0;
}

}  // namespace qlx
