#include "viewer/app/export_run.h"

#include <cstdio>

#include "viewer/app/background_load.h"
#include "viewer/app/chart_content.h"
#include "viewer/app/chart_export.h"
#include "viewer/app/trend_plot.h"
#include "viewer/app/viewer_settings.h"

namespace qlx {

int run_export(const ViewerArgs& args, const std::string& home) {
  ViewerSettings settings;
  settings.read(viewer_ini_path(home));
  // No work file: an export draws, it does not list, and parallel exports must not share one.
  LoadOutcome out = load_here(args.file, std::string());
  for (const CsvMessage& m : out.result.messages) {
    std::fprintf(stderr, "Trendix2: %s: %s\n", m.level >= 3 ? "error" : "warning", m.text.c_str());
  }
  if (out.result.code != CSV_OK) return 1;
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
