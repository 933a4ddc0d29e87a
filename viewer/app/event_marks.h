#pragma once
// The "Events" series: a small coloured rectangle at (line, 0) for every comment line, the
// colour telling its kind. Clicks pass through it.
#include <qcustomplot.h>

#include <vector>

#include "viewer/app/chart_data.h"

namespace qlx {

class EventMarks : public QCPAbstractPlottable {
  Q_OBJECT
 public:
  EventMarks(QCPAxis* key_axis, QCPAxis* value_axis);

  void set_marks(std::vector<EventMark> marks);
  const std::vector<EventMark>& marks() const { return marks_; }

  double selectTest(const QPointF& pos, bool only_selectable,
                    QVariant* details = nullptr) const override;
  QCPRange getKeyRange(bool& found, QCP::SignDomain domain = QCP::sdBoth) const override;
  QCPRange getValueRange(bool& found, QCP::SignDomain domain = QCP::sdBoth,
                         const QCPRange& in_key_range = QCPRange()) const override;

 protected:
  void draw(QCPPainter* painter) override;
  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

 private:
  std::vector<EventMark> marks_;  // in x order
};

}  // namespace qlx
