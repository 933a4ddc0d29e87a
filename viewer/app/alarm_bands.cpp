#include "viewer/app/alarm_bands.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "viewer/app/chart_colors.h"

namespace qlx {

AlarmBands::AlarmBands(QCustomPlot* plot, QCPAxisRect* rect, const QString& layer)
    : QCPLayerable(plot, layer), rect_(rect) {}

void AlarmBands::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  painter->setAntialiasing(false);
}

QRect AlarmBands::clipRect() const {
  return rect_ ? rect_->rect() : QRect();
}

void AlarmBands::draw(QCPPainter* painter) {
  if (!rect_) return;
  const QRect area = rect_->rect();
  std::vector<std::pair<QRectF, QColor>> shown;
  for (const Band& b : bands_) {
    if (!b.visible) continue;
    QCPAxis* y = b.axis ? b.axis : rect_->axis(QCPAxis::atLeft);
    double top = y->coordToPixel(b.high), bottom = y->coordToPixel(b.low);
    QRectF r(QPointF(area.left(), std::min(top, bottom)),
             QPointF(area.right(), std::max(top, bottom)));
    r = r.intersected(QRectF(area));
    if (r.isEmpty() && r.height() <= 0) continue;
    shown.emplace_back(r, b.series_color);
  }
  // Each band is filled solid with the mix of its series colour and the chart colour, one
  // part to seven. Wider bands go first, so where bands overlap the narrower one stays
  // visible, and every border is drawn over all fills.
  std::vector<std::pair<QRectF, QColor>> fills = shown;
  std::stable_sort(fills.begin(), fills.end(), [](const auto& a, const auto& b) {
    return a.first.height() > b.first.height();
  });
  painter->setPen(Qt::NoPen);
  for (const auto& [r, color] : fills) {
    painter->setBrush(band_color(color, chart_color_));
    painter->drawRect(r);
  }
  painter->setBrush(Qt::NoBrush);
  for (const auto& [r, color] : shown) {
    painter->setPen(QPen(color, 1, Qt::DashDotLine));
    painter->drawRect(r);
  }
}

}  // namespace qlx
