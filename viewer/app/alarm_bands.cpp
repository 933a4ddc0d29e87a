#include "viewer/app/alarm_bands.h"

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
  QCPAxis* y = rect_->axis(QCPAxis::atLeft);
  const QRect area = rect_->rect();
  for (const Band& b : bands_) {
    if (!b.visible) continue;
    double top = y->coordToPixel(b.high), bottom = y->coordToPixel(b.low);
    QRectF r(QPointF(area.left(), std::min(top, bottom)),
             QPointF(area.right(), std::max(top, bottom)));
    r = r.intersected(QRectF(area));
    if (r.isEmpty() && r.height() <= 0) continue;
    painter->setBrush(band_color(b.series_color, chart_color_));
    painter->setPen(QPen(b.series_color, 1, Qt::DashDotLine));
    painter->drawRect(r);
  }
}

}  // namespace qlx
