// The band scan view's redraw of a new scan (curve, reference lines, average), as the view
// does it when a scan arrives. Prints milliseconds per scan; never fails a build.
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "tests/fixtures/scripted_driver.h"
#include "win/service/band_scan.h"
#include "win/service/band_scan_form.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  qlx::test::ScriptedDriver drv;
  qlx::TRssiForm view(drv);
  view.resize(1280, 800);
  view.show();
  app.processEvents();
  auto* plot = view.findChild<QCustomPlot*>("Grafik");
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(76, 84);
  std::vector<double> ms;
  uint8_t s[qlx::BAND_SAMPLES];
  for (int k = 0; k < 500; ++k) {
    for (uint8_t& v : s) v = uint8_t(noise(rng));
    s[17] = 120;
    QElapsedTimer t;
    t.start();
    view.draw(s);
    plot->replot(QCustomPlot::rpImmediateRefresh);
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("band scan redraw %dx%d: median %.2f ms, 99%% %.2f ms, max %.2f ms (%zu scans)\n",
              plot->width(), plot->height(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(),
              ms.size());
  return 0;
}
