#include "viewer/app/time_ticker.h"

#include <algorithm>
#include <cmath>

namespace qlx {

QString time_label_text(std::string_view t) {
  bool digits = t.size() == 14;
  for (char c : t) digits = digits && c >= '0' && c <= '9';
  if (!digits) return QString::fromLatin1(t.data(), qsizetype(t.size()));
  auto part = [&](size_t at, size_t n) { return QString::fromLatin1(t.data() + at, qsizetype(n)); };
  return part(6, 2) + "." + part(4, 2) + "." + part(0, 4) + "\n" + part(8, 2) + ":" + part(10, 2) +
         ":" + part(12, 2);
}

QString TimeTicker::getTickLabel(double tick, const QLocale& locale, QChar format_char,
                                 int precision) {
  std::string_view t = labels_.at(tick + 1e-9);
  if (t.empty()) return QCPAxisTicker::getTickLabel(tick, locale, format_char, precision);
  return time_label_text(t);
}

double whole_tick_step(double at_least) {
  for (double decade = 1;; decade *= 10) {
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
      double step = m * decade;
      if (step == 2.5) continue;  // not a whole line
      if (step >= at_least) return step;
    }
  }
}

double TimeTicker::getTickStep(const QCPRange& range) {
  if (labels_.size() == 0 || !axis_ || range.size() <= 0) return QCPAxisTicker::getTickStep(range);
  // The axis rectangle is laid out after its ticks, so it may still have the size of the last
  // drawing (the screen, before a print of 640 x 480); the plot's own size is never stale.
  double pixels = axis_->axisRect()->width();
  double plot = axis_->parentPlot()->viewport().width() - 60;
  if (pixels <= 0 || pixels > plot) pixels = plot;
  if (pixels <= 0) return QCPAxisTicker::getTickStep(range);
  QFontMetricsF fm(axis_->tickLabelFont());
  double label = 0;
  for (double x : {range.lower, range.center(), range.upper}) {
    for (const QString& part : time_label_text(labels_.at(x)).split('\n'))
      label = std::max(label, fm.horizontalAdvance(part));
  }
  label += 2 * fm.averageCharWidth();
  double apart = range.size() * label / pixels;
  return whole_tick_step(std::max(apart, QCPAxisTicker::getTickStep(range)));
}

}  // namespace qlx
