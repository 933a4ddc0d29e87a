/*
 * Shows a load either by line number or by time, keeping a point container for each and swapping
 * the one the graphs use. set_content installs the points, apply_time_keys chooses keys, event
 * marks and ticker together, and update_value_axes keeps the shown axes and the zoomed axes in
 * step. The left button and the wheel go to QCustomPlot's own zoom, while a right drag is handled
 * here from the ranges saved at the press. zoomed_ notes that the user changed the view, so
 * rescale_unless_zoomed leaves it alone. The setters change state without redrawing; of the
 * methods here only a pan asks for a replot.
 */
#include "viewer/app/trend_plot.h"

#include <algorithm>

#include "qtside/file_text.h"
#include "viewer/app/alarm_bands.h"
#include "viewer/app/chart_colors.h"
#include "viewer/app/event_marks.h"
#include "viewer/app/time_ticker.h"

namespace qlx {
namespace {
// More points than this are drawn without antialiasing: the lines are denser than pixels.
constexpr qsizetype ANTIALIAS_POINTS_MAX = 200000;
// Counted as horizontal plus vertical pixels: 2 across and 1 down is still a click, 2 and 2 is a
// drag.
constexpr int CLICK_SLOP = 3;
}  // namespace

TrendPlot::TrendPlot(QWidget* parent) : QCustomPlot(parent) {
  setBackground(Qt::white);
  axisRect()->setBackground(Qt::white);
  setPlottingHint(QCP::phFastPolylines, true);
  setPlottingHint(QCP::phCacheLabels, true);
  setSelectionRectMode(QCP::srmZoom);
  setInteractions(QCP::iRangeZoom);
  setNoAntialiasingOnDrag(true);
  // A finished zoom rectangle counts as the user's own view, as the wheel and a pan do.
  connect(selectionRect(), &QCPSelectionRect::accepted, this, [this] { zoomed_ = true; });

  // The layer has to exist before the bands are created with its name; below the grid, they cover
  // neither grid lines nor series.
  addLayer("bands", layer("grid"), QCustomPlot::limBelow);
  bands_ = new AlarmBands(this, axisRect(), "bands");

  ticker_.reset(new TimeTicker(xAxis));
  ticker_->setTickCount(6);
  xAxis->setTicker(ticker_);
  // Logger clocks run without daylight saving: times are shown as written, never shifted.
  date_ticker_.reset(new QCPAxisTickerDateTime);
  date_ticker_->setDateTimeFormat("dd.MM.yyyy\nhh:mm:ss");
  date_ticker_->setDateTimeSpec(Qt::UTC);
  date_ticker_->setTickCount(6);
  xAxis->setNumberFormat("g");

  events_ = new EventMarks(xAxis, yAxis);
  events_->setName("Events");
  events_->setVisible(false);

  legend->setVisible(true);
  legend->setBrush(QColor(255, 255, 255, 220));
  axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  ensure_series(1);
  // Uses the marks, the bands and the ticker, so it can run only after all of them exist.
  reset();
}

// Only ever adds: with 3 series and a count of 5 it makes columns 3 and 4, and a smaller count
// changes nothing. New series start hidden and out of the legend, which addGraph would otherwise
// put them in.
void TrendPlot::ensure_series(int count) {
  while (int(series_.size()) < count) {
    int n = int(series_.size());
    QCPGraph* g = addGraph(xAxis, yAxis);
    g->setPen(QPen(default_series_color(n), 1));
    g->setAdaptiveSampling(true);
    g->setVisible(false);
    g->removeFromLegend();
    series_.push_back(g);
  }
}

// Keeps the graphs with their colours and axes, and leaves time_axis_ and zoomed_ as they are.
void TrendPlot::reset() {
  events_->set_marks({});
  events_->setVisible(false);
  events_->removeFromLegend();
  for (QCPGraph* g : series_) {
    g->data()->clear();
    g->setVisible(false);
    g->removeFromLegend();
  }
  bands_->set_bands({});
  ticker_->set_labels({});
  line_points_.clear();
  time_points_.clear();
  line_events_.clear();
  times_ = LineTimes();
  times_read_ = true;  // nothing to read until the next load
  // Goes back to line numbers even while time_axis_ is on; the next set_content applies the time
  // keys again.
  xAxis->setTicker(ticker_);
  set_title(QString());
}

const TimeLabels& TrendPlot::labels() const {
  return ticker_->labels();
}

// Gives -1 for null and for plottables that are not a line series, such as the event marks, so a
// hit test result can be passed straight in.
int TrendPlot::column_of(const QCPAbstractPlottable* p) const {
  for (size_t i = 0; i < series_.size(); ++i)
    if (series_[i] == p) return int(i);
  return -1;
}

void TrendPlot::set_content(ChartData&& data, const std::vector<ChannelStats>& channels) {
  ensure_series(int(data.series.size()));
  qsizetype points = 0;
  for (size_t i = 0; i < data.series.size(); ++i) {
    QCPGraph* g = series_[i];
    points += data.series[i].size();
    // Shares the vector's storage: the points are held once.
    auto points = QSharedPointer<QCPGraphDataContainer>::create();
    // The true says the points are already in key order, so they must arrive sorted; they are not
    // sorted here.
    points->set(data.series[i], true);
    g->setData(points);
    // Lets go of this reference to the shared storage, so a later change to the container need not
    // copy it.
    data.series[i] = {};
    if (i < channels.size()) g->setName(file_text(channels[i].name));
  }
  line_points_.clear();
  for (QCPGraph* g : series_) line_points_.push_back(g->data());
  // A null entry means the time version of that series has not been made yet.
  time_points_.assign(series_.size(), {});
  // The times are read from the labels only once the time axis asks for them.
  times_ = LineTimes();
  times_read_ = false;
  // Copied before the events are moved away below: apply_time_keys starts from the marks by line
  // each time.
  line_events_ = data.events;
  if (points > ANTIALIAS_POINTS_MAX) {
    setNotAntialiasedElements(QCP::aePlottables);
  } else {
    // Clears what an earlier, larger load may have forced, so each element's own setting counts
    // again.
    setAntialiasedElements(QCP::aeNone);
    setNotAntialiasedElements(QCP::aeNone);
  }
  events_->set_marks(std::move(data.events));
  // The times are read from the ticker's labels, so these must be in place before apply_time_keys.
  ticker_->set_labels(std::move(data.labels));
  if (time_axis_) apply_time_keys();
  update_bands(channels);
}

bool TrendPlot::set_time_axis(bool on) {
  // The wish is kept even when this file has no times and false is returned; a later load that has
  // them then gets the time axis.
  time_axis_ = on;
  apply_time_keys();
  return !on || !line_times().empty();
}

const LineTimes& TrendPlot::line_times() {
  // The flag, not an empty result, marks the work as done, so labels without times are not read
  // again on each call.
  if (!times_read_) {
    times_ = LineTimes(ticker_->labels());
    times_read_ = true;
  }
  return times_;
}

void TrendPlot::apply_time_keys() {
  // With the time axis off the labels are not read at all. When it is on, this call also fills
  // times_, which is used directly below.
  const bool timed = time_axis_ && !line_times().empty();
  for (size_t i = 0; i < series_.size() && i < line_points_.size(); ++i) {
    if (!timed) {
      series_[i]->setData(line_points_[i]);
      continue;
    }
    // Made once per load, when first asked for.
    if (!time_points_[i]) {
      time_points_[i] = QSharedPointer<QCPGraphDataContainer>::create();
      time_points_[i]->set(with_time_keys(*line_points_[i], times_), true);
    }
    series_[i]->setData(time_points_[i]);
  }
  std::vector<EventMark> marks = line_events_;
  if (timed) {
    for (EventMark& m : marks) m.x = times_.at(m.x);
    // Times need not rise with the line numbers, so the marks may be out of order now. Marks of
    // equal time keep their line order.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const EventMark& a, const EventMark& b) { return a.x < b.x; });
  }
  events_->set_marks(std::move(marks));
  if (timed)
    xAxis->setTicker(date_ticker_);
  else
    xAxis->setTicker(ticker_);
}

// Returns to the single left axis first and builds up from there. Units "V", "A", "V" put columns
// 0 and 2 on the left axis and column 1 on the right one. Columns without an entry in units stay
// on the left axis.
void TrendPlot::set_axes_per_unit(bool on, const std::vector<std::string>& units) {
  for (QCPAxis* a : extra_axes_) axisRect()->removeAxis(a);
  extra_axes_.clear();
  for (QCPGraph* g : series_) g->setValueAxis(yAxis);
  yAxis->setLabel(QString());
  yAxis2->setLabel(QString());
  yAxis2->setVisible(false);
  if (on) {
    std::vector<std::string> seen;
    for (size_t i = 0; i < series_.size() && i < units.size(); ++i) {
      auto it = std::find(seen.begin(), seen.end(), units[i]);
      // For a unit not seen before this equals the number seen so far, which is the next free
      // axis.
      const size_t k = size_t(it - seen.begin());
      const bool first = it == seen.end();
      if (first) seen.push_back(units[i]);
      QCPAxis* axis = value_axis_for(k);
      if (first) axis->setLabel(file_text(units[i]));
      series_[i]->setValueAxis(axis);
    }
  }
  update_value_axes();
}

QCPAxis* TrendPlot::value_axis_for(size_t k) {
  if (k == 0) return yAxis;
  if (k == 1) return yAxis2;
  while (extra_axes_.size() < k - 1) {
    // The size plus 2 is the index of the axis about to be made: 2 goes left, 3 right, 4 left
    // again.
    bool left = (extra_axes_.size() + 2) % 2 == 0;
    QCPAxis* a = axisRect()->addAxis(left ? QCPAxis::atLeft : QCPAxis::atRight);
    a->setTickLabelFont(yAxis->tickLabelFont());
    a->grid()->setVisible(false);
    extra_axes_.push_back(a);
  }
  return extra_axes_[k - 2];
}

// An axis shows only while a series on it is shown; zoom and wheel act on every shown one.
void TrendPlot::update_value_axes() {
  std::vector<QCPAxis*> used;
  for (QCPGraph* g : series_)
    if (g->visible()) used.push_back(g->valueAxis());
  for (QCPAxis* a : axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
    if (a == yAxis) continue;
    bool assigned = false;
    for (QCPGraph* g : series_) assigned = assigned || g->valueAxis() == a;
    a->setVisible(assigned && std::find(used.begin(), used.end(), a) != used.end());
  }
  // value_axes goes by the visibility set in the loop above, so this has to follow it; otherwise
  // zooming would also change hidden axes.
  axisRect()->setRangeZoomAxes({xAxis}, value_axes());
  axisRect()->setRangeDragAxes({xAxis}, value_axes());
}

QList<QCPAxis*> TrendPlot::value_axes() const {
  QList<QCPAxis*> out;
  for (QCPAxis* a : axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight))
    if (a == yAxis || a->visible()) out.append(a);
  return out;
}

// Passes on each series' colour and value axis as they are now, so a change of either reaches the
// bands only with another call.
void TrendPlot::update_bands(const std::vector<ChannelStats>& channels) {
  std::vector<AlarmBands::Band> bands;
  for (size_t i = 0; i < channels.size() && i < series_.size(); ++i) {
    const ChannelStats& c = channels[i];
    if (!c.alarm_defined || c.count == 0) continue;
    bands.push_back(
        {c.alarm_low, c.alarm_high, series_[i]->pen().color(), true, series_[i]->valueAxis()});
  }
  bands_->set_bands(std::move(bands));
}

// The column must be below series_count(); it is not checked. Hiding the last shown series of an
// extra axis hides that axis too.
void TrendPlot::set_series_visible(int column, bool on) {
  QCPGraph* g = series_[size_t(column)];
  g->setVisible(on);
  if (on) {
    g->addToLegend();
  } else {
    g->removeFromLegend();
  }
  update_value_axes();
}

void TrendPlot::set_series_color(int column, const QColor& c) {
  series_[size_t(column)]->setPen(QPen(c, 1));
}

void TrendPlot::set_events_visible(bool on) {
  events_->setVisible(on);
  if (on) {
    events_->addToLegend();
  } else {
    events_->removeFromLegend();
  }
}

void TrendPlot::set_grid_visible(bool on) {
  xAxis->grid()->setVisible(on);
  yAxis->grid()->setVisible(on);
}

void TrendPlot::set_chart_color(const QColor& c) {
  setBackground(c);
  bands_->set_chart_color(c);
}

QColor TrendPlot::chart_color() const {
  return mBackgroundBrush.color();
}

void TrendPlot::set_title(const QString& title) {
  if (title.isEmpty()) {
    if (title_) {
      plotLayout()->remove(title_);
      // Removing the element leaves an empty row; without this, each new title would add another
      // one above the chart.
      plotLayout()->simplify();
      title_ = nullptr;
    }
    return;
  }
  if (!title_) {
    plotLayout()->insertRow(0);
    title_ = new QCPTextElement(this, title, QFont(font().family(), 11, QFont::Bold));
    plotLayout()->addElement(0, 0, title_);
  }
  title_->setText(title);
}

QString TrendPlot::title() const {
  return title_ ? title_->text() : QString();
}

void TrendPlot::rescale_unless_zoomed() {
  if (!zoomed_) zoom_reset();
}

void TrendPlot::wheelEvent(QWheelEvent* event) {
  zoomed_ = true;
  QCustomPlot::wheelEvent(event);
}

void TrendPlot::zoom_reset() {
  zoomed_ = false;
  // The true leaves hidden series out of the new ranges.
  rescaleAxes(true);
  // Leave a little room so flat lines and the event marks at 0 stay visible.
  for (QCPAxis* a : value_axes()) {
    QCPRange y = a->range();
    // A range of 0 to 100 becomes -5 to 105; one without size gets 1 on either side.
    double pad = y.size() > 0 ? y.size() * 0.05 : 1;
    a->setRange(y.lower - pad, y.upper + pad);
  }
  if (xAxis->range().size() <= 0)
    xAxis->setRange(xAxis->range().lower - 1, xAxis->range().upper + 1);
}

void TrendPlot::mousePressEvent(QMouseEvent* event) {
  press_pos_ = event->pos();
  // A right press in the chart stays out of the base class, so it cannot start a zoom rectangle.
  if (event->button() == Qt::RightButton && axisRect()->rect().contains(event->pos())) {
    panning_ = true;
    zoomed_ = true;
    pan_from_ = event->pos();
    pan_x_ = xAxis->range();
    pan_values_.clear();
    for (QCPAxis* a : value_axes()) pan_values_.push_back(a->range());
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  QCustomPlot::mousePressEvent(event);
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
  if (panning_) {
    QPoint d = event->pos() - pan_from_;
    // With 100 lines over 500 pixels, a drag 50 to the right gives -10: the range moves down and
    // the curve follows the mouse. Adding to the range saved at the press keeps rounding from
    // piling up over many moves.
    double dx = xAxis->pixelToCoord(pan_from_.x()) - xAxis->pixelToCoord(pan_from_.x() + d.x());
    xAxis->setRange(pan_x_.lower + dx, pan_x_.upper + dx);
    QList<QCPAxis*> axes = value_axes();
    // Ranges are matched to axes by position; the second bound covers an axis that came into view
    // during the pan.
    for (qsizetype k = 0; k < axes.size() && size_t(k) < pan_values_.size(); ++k) {
      QCPAxis* a = axes[k];
      const QCPRange& r = pan_values_[size_t(k)];
      a->setRange(r);
      double dy = a->pixelToCoord(pan_from_.y()) - a->pixelToCoord(pan_from_.y() + d.y());
      a->setRange(r.lower + dy, r.upper + dy);
    }
    // Queued, so several moves in a row can share one redraw.
    replot(rpQueuedReplot);
  }
  if (axisRect()->rect().contains(event->pos())) {
    // The value on the axis of the first line series, as the status bar names it.
    QCPAxis* y = series_.empty() ? yAxis : series_[0]->valueAxis();
    emit cursor_moved(xAxis->pixelToCoord(event->pos().x()), y->pixelToCoord(event->pos().y()));
  }
  QCustomPlot::mouseMoveEvent(event);
}

void TrendPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (panning_ && event->button() == Qt::RightButton) {
    panning_ = false;
    unsetCursor();
    return;
  }
  bool click = (event->pos() - press_pos_).manhattanLength() <= CLICK_SLOP;
  if (click && event->button() == Qt::LeftButton && axisRect()->rect().contains(event->pos())) {
    double x = xAxis->pixelToCoord(event->pos().x());
    // The list under the chart is by line: a time picks the line nearest it.
    if (time_axis_ && !line_times().empty()) x = line_times().line_near(x);
    emit chart_clicked(x);
    // The false also finds plottables that cannot be selected. Nothing near the click gives null,
    // hence column -1 and no signal.
    int column = column_of(plottableAt(event->pos(), false));
    if (column >= 0) emit series_clicked(column);
  }
  // The base class needs the release to finish its zoom rectangle, even after a click.
  QCustomPlot::mouseReleaseEvent(event);
}

}  // namespace qlx
