#pragma once
// The alarm bands behind the series: from alarm low to alarm high across the plot area, for
// every column with values and alarm limits, in a pale mix of the series and chart colours.
#include <qcustomplot.h>

#include <vector>

namespace qlx {

class AlarmBands : public QCPLayerable {
  Q_OBJECT
 public:
  struct Band {
    double low, high;
    QColor series_color;
    bool visible;
    QCPAxis* axis = nullptr;  // the value axis of its series; null: the left one
  };

  AlarmBands(QCustomPlot* plot, QCPAxisRect* rect, const QString& layer);
  void set_bands(std::vector<Band> bands) { bands_ = std::move(bands); }
  const std::vector<Band>& bands() const { return bands_; }
  // The chart colour the band brushes are mixed with.
  void set_chart_color(const QColor& c) { chart_color_ = c; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;
  QRect clipRect() const override;

 private:
  QPointer<QCPAxisRect> rect_;
  std::vector<Band> bands_;
  QColor chart_color_ = Qt::white;
};

}  // namespace qlx
