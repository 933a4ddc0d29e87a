/*
 * Draws the event marks as a QCustomPlot plottable, centred on value 0 of the value axis.
 * set_marks stores the list, the range queries report its extent for axis scaling, and draw paints
 * the part inside the visible key range. These steps rely on the marks being in ascending x order,
 * which the caller has to provide.
 */
#include "viewer/app/event_marks.h"

#include <algorithm>

#include "viewer/app/chart_colors.h"

namespace qlx {
namespace {
constexpr double MARK_W = 2, MARK_H = 8;
}

EventMarks::EventMarks(QCPAxis* key_axis, QCPAxis* value_axis)
    : QCPAbstractPlottable(key_axis, value_axis) {
  setSelectable(QCP::stNone);
  // Colours the legend icon; draw picks a brush by kind instead.
  setBrush(QBrush(QColor(0x00, 0x80, 0x00)));
  setPen(Qt::NoPen);
}

void EventMarks::set_marks(std::vector<EventMark> marks) {
  marks_ = std::move(marks);
}

// A negative distance tells QCustomPlot that the click missed this plottable.
double EventMarks::selectTest(const QPointF&, bool, QVariant*) const {
  return -1;
}

QCPRange EventMarks::getKeyRange(bool& found, QCP::SignDomain) const {
  found = !marks_.empty();
  if (!found) return {};
  return QCPRange(marks_.front().x, marks_.back().x);
}

QCPRange EventMarks::getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const {
  found = !marks_.empty();
  return QCPRange(0, 0);
}

void EventMarks::draw(QCPPainter* painter) {
  if (marks_.empty() || !keyAxis() || !valueAxis()) return;
  const QCPRange range = keyAxis()->range();
  // Binary search skips the marks left of the view, and the loop stops at the first one beyond it.
  auto first = std::lower_bound(marks_.begin(), marks_.end(), range.lower,
                                [](const EventMark& m, double x) { return m.x < x; });
  const double y = valueAxis()->coordToPixel(0);
  painter->setPen(Qt::NoPen);
  // Many marks share a pixel column when zoomed out: draw each colour once per column.
  int last_px = INT_MIN;
  // One bit per kind already painted in this column: kinds 0, 2, 0 at one pixel set bits 1 and 4,
  // and the third mark is skipped. Kind values must stay below 32 for the shift.
  unsigned drawn_kinds = 0;
  for (auto it = first; it != marks_.end() && it->x <= range.upper; ++it) {
    int px = int(keyAxis()->coordToPixel(it->x));
    if (px != last_px) {
      last_px = px;
      drawn_kinds = 0;
    }
    unsigned bit = 1u << unsigned(it->kind);
    if (drawn_kinds & bit) continue;
    drawn_kinds |= bit;
    painter->setBrush(event_color(int(it->kind)));
    painter->drawRect(QRectF(px - MARK_W / 2, y - MARK_H / 2, MARK_W, MARK_H));
  }
}

void EventMarks::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
  painter->setPen(Qt::NoPen);
  painter->setBrush(brush());
  painter->drawRect(
      QRectF(rect.center().x() - MARK_W / 2, rect.center().y() - MARK_H / 2, MARK_W, MARK_H));
}

}  // namespace qlx
