// Trendix2: shows one CSV file of the shell as a chart, or writes the chart to a file.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "common/core/log.h"
#include "common/core/program_info.h"
#include "qtside/qt_program_side.h"
#include "viewer/app/chart_window.h"
#include "viewer/app/command_line.h"
#include "viewer/app/export_run.h"
#include "viewer/app/viewer_settings.h"

int main(int argc, char** argv) {
  if (int r = qlx::program_info_option(argc, argv, "Trendix2", qlx::VIEWER_HELP); r >= 0) return r;
  std::vector<std::string> args(argv + 1, argv + argc);
  qlx::ViewerArgs a = qlx::parse_viewer_args(args);

  // A wrong command line ends here, before a display, a settings file or a first-start notice.
  if (a.status == qlx::ViewerArgs::Usage) {
    std::fprintf(stderr, "%s\n", qlx::VIEWER_USAGE);
    return 2;
  }
  if (a.status == qlx::ViewerArgs::BadExport) {
    std::fprintf(stderr,
                 "Trendix2: %s\nusage: Trendix2 FILE --export OUT.png|.pdf|.svg [--size WxH]\n",
                 a.error.c_str());
    return 2;
  }
  if (a.status == qlx::ViewerArgs::Ok && !a.export_path.empty()) {
    // No display needed: the chart is drawn offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return qlx::run_export(a, qlx::home().settings);
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Trendix2");
  qlx::QtProgramSide side;
  qlx::config().with_xnets = true;  // the viewer's configuration file keeps the xnets line
  qlx::core_init_home(qlx::VIEWER_TITLE, "qlx_v3", "Trendix2");

  qlx::ChartWindow w(qlx::config().exe_dir, qlx::config().data_dir);
  w.show();
  if (!a.file.empty()) w.view_load(QString::fromStdString(a.file));
  return app.exec();
}
