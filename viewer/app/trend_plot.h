#pragma once
// The chart: one line series per column, the event marks, the alarm bands behind them, the
// title and the legend. Zoom with the left button, move with the right one; a click reports
// its x position before any series click.
#include <qcustomplot.h>

#include <vector>

#include "viewer/app/chart_data.h"
#include "viewer/csv/csv_types.h"

namespace qlx {

class AlarmBands;
class EventMarks;
class TimeTicker;

class TrendPlot : public QCustomPlot {
  Q_OBJECT
 public:
  explicit TrendPlot(QWidget* parent = nullptr);

  // Empties the chart and switches every series off.
  void reset();
  // Makes sure series exist for columns 0..count-1 (named after the columns).
  void ensure_series(int count);
  // Takes the points of a load.
  void set_content(ChartData&& data, const std::vector<ChannelStats>& channels);
  void update_bands(const std::vector<ChannelStats>& channels);

  int series_count() const { return int(series_.size()); }
  QCPGraph* series(int column) const { return series_[size_t(column)]; }
  int column_of(const QCPAbstractPlottable* p) const;
  EventMarks* events() const { return events_; }
  AlarmBands* bands() const { return bands_; }
  const TimeLabels& labels() const;

  void set_series_visible(int column, bool on);
  void set_series_color(int column, const QColor& c);
  void set_events_visible(bool on);
  void set_grid_visible(bool on);
  void set_chart_color(const QColor& c);
  QColor chart_color() const;
  void set_title(const QString& title);
  QString title() const;
  void zoom_reset();
  // Like the automatic axes: while the user has not zoomed or moved, the axes follow what
  // is shown.
  void rescale_unless_zoomed();
  bool zoomed() const { return zoomed_; }

 signals:
  void chart_clicked(double x);
  // A click near a line series (the event marks are not hit), after chart_clicked.
  void series_clicked(int column);
  void cursor_moved(double x, double y);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::vector<QCPGraph*> series_;
  EventMarks* events_;
  AlarmBands* bands_;
  QSharedPointer<TimeTicker> ticker_;
  QCPTextElement* title_ = nullptr;
  QPoint press_pos_;
  bool panning_ = false;
  bool zoomed_ = false;
  QPoint pan_from_;
  QCPRange pan_x_, pan_y_;
};

}  // namespace qlx
