#pragma once
// The chart: one line series per column, the event marks, the alarm bands behind them, the
// title and the legend. Zoom with the left button, move with the right one; a click reports
// its x position before any series click.
#include <qcustomplot.h>

#include <string>
#include <vector>

#include "viewer/app/chart_data.h"
#include "viewer/app/line_times.h"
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

  // Points at their times instead of their line numbers; false (and line numbers kept) when
  // the file has no time texts to place them by.
  bool set_time_axis(bool on);
  bool time_axis() const { return time_axis_; }
  // The time of every labelled line, read from the labels when first asked for.
  const LineTimes& line_times();
  // One y axis per unit (given per column), alternately left and right; off: every series
  // on the left axis.
  void set_axes_per_unit(bool on, const std::vector<std::string>& units = {});
  // The y axes in use, the left one first.
  QList<QCPAxis*> value_axes() const;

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
  void apply_time_keys();
  void update_value_axes();
  QCPAxis* value_axis_for(size_t index);

  std::vector<QCPGraph*> series_;
  // Each series' points by line number, and the same by time once the time axis asked.
  std::vector<QSharedPointer<QCPGraphDataContainer>> line_points_, time_points_;
  std::vector<EventMark> line_events_;
  LineTimes times_;
  bool times_read_ = true;
  bool time_axis_ = false;
  QSharedPointer<QCPAxisTickerDateTime> date_ticker_;
  std::vector<QCPAxis*> extra_axes_;  // y axes beyond the left and right one
  std::vector<QCPRange> pan_values_;
  EventMarks* events_;
  AlarmBands* bands_;
  QSharedPointer<TimeTicker> ticker_;
  QCPTextElement* title_ = nullptr;
  QPoint press_pos_;
  bool panning_ = false;
  bool zoomed_ = false;
  QPoint pan_from_;
  QCPRange pan_x_;
};

}  // namespace qlx
