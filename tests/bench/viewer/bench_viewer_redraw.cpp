// Redraw times of the chart with a large file: the whole file, zoomed in, and panning, as
// the window does them. Prints milliseconds per frame; never fails a build.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fixtures/viewer/shell_csv.h"
#include "viewer/app/background_load.h"
#include "viewer/app/chart_content.h"
#include "viewer/app/trend_plot.h"

namespace {

struct Frames {
  std::vector<double> ms;
  void report(const char* what) {
    std::sort(ms.begin(), ms.end());
    std::printf("viewer redraw %-22s median %6.1f ms  max %6.1f ms  (%zu frames)\n", what,
                ms[ms.size() / 2], ms.back(), ms.size());
  }
};

double frame(qlx::TrendPlot& plot) {
  QElapsedTimer t;
  t.start();
  plot.replot(QCustomPlot::rpImmediateRefresh);
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  QTemporaryDir dir;
  qlx::fixtures::ShellCsv f;
  f.lines = lines;
  f.time_every = 10000;
  std::string path = dir.path().toStdString() + "/bench.csv";
  if (!f.write_file(path)) return 1;

  QElapsedTimer load;
  load.start();
  qlx::LoadOutcome out = qlx::load_here(path, dir.path().toStdString() + "/work.tmp");
  std::printf("viewer load %ld lines x %d columns with work file: %.0f ms\n", lines, f.columns,
              double(load.elapsed()));
  qlx::TrendPlot plot;
  plot.resize(1280, 800);
  qlx::show_loaded(plot, std::move(out.data), out.result, qlx::ViewerSettings());
  plot.show();
  app.processEvents();

  Frames whole, zoomed, pan;
  for (int i = 0; i < 10; ++i) whole.ms.push_back(frame(plot));
  whole.report("whole file");
  // Zooming in step by step towards the middle, as a user dragging rectangles does.
  QCPRange x = plot.xAxis->range();
  for (int i = 1; i <= 10; ++i) {
    double c = x.center(), half = x.size() / 2 / std::pow(1.6, i);
    plot.xAxis->setRange(c - half, c + half);
    zoomed.ms.push_back(frame(plot));
  }
  zoomed.report("zoom steps");
  plot.xAxis->setRange(x.center() - x.size() / 8, x.center() + x.size() / 8);
  for (int i = 0; i < 30; ++i) {
    plot.xAxis->moveRange(x.size() / 200);
    pan.ms.push_back(frame(plot));
  }
  pan.report("panning a quarter");
  return 0;
}
