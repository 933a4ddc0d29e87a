#include "viewer/app/trend_plot.h"

#include "qtside/file_text.h"
#include "viewer/app/alarm_bands.h"
#include "viewer/app/chart_colors.h"
#include "viewer/app/event_marks.h"
#include "viewer/app/time_ticker.h"

namespace qlx {
namespace {
// More points than this are drawn without antialiasing: the lines are denser than pixels.
constexpr qsizetype ANTIALIAS_POINTS_MAX = 200000;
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
  connect(selectionRect(), &QCPSelectionRect::accepted, this, [this] { zoomed_ = true; });

  addLayer("bands", layer("grid"), QCustomPlot::limBelow);
  bands_ = new AlarmBands(this, axisRect(), "bands");

  ticker_.reset(new TimeTicker(xAxis));
  ticker_->setTickCount(6);
  xAxis->setTicker(ticker_);
  xAxis->setNumberFormat("g");

  events_ = new EventMarks(xAxis, yAxis);
  events_->setName("Events");
  events_->setVisible(false);

  legend->setVisible(true);
  legend->setBrush(QColor(255, 255, 255, 220));
  axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  ensure_series(1);
  reset();
}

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
  set_title(QString());
}

const TimeLabels& TrendPlot::labels() const {
  return ticker_->labels();
}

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
    g->data()->set(data.series[i], true);
    data.series[i] = {};
    if (i < channels.size()) g->setName(file_text(channels[i].name));
  }
  if (points > ANTIALIAS_POINTS_MAX) {
    setNotAntialiasedElements(QCP::aePlottables);
  } else {
    setAntialiasedElements(QCP::aeNone);
    setNotAntialiasedElements(QCP::aeNone);
  }
  events_->set_marks(std::move(data.events));
  ticker_->set_labels(std::move(data.labels));
  update_bands(channels);
}

void TrendPlot::update_bands(const std::vector<ChannelStats>& channels) {
  std::vector<AlarmBands::Band> bands;
  for (size_t i = 0; i < channels.size() && i < series_.size(); ++i) {
    const ChannelStats& c = channels[i];
    if (!c.alarm_defined || c.count == 0) continue;
    bands.push_back({c.alarm_low, c.alarm_high, series_[i]->pen().color(), true});
  }
  bands_->set_bands(std::move(bands));
}

void TrendPlot::set_series_visible(int column, bool on) {
  QCPGraph* g = series_[size_t(column)];
  g->setVisible(on);
  if (on) {
    g->addToLegend();
  } else {
    g->removeFromLegend();
  }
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
  rescaleAxes(true);
  // Leave a little room so flat lines and the event marks at 0 stay visible.
  QCPRange y = yAxis->range();
  double pad = y.size() > 0 ? y.size() * 0.05 : 1;
  yAxis->setRange(y.lower - pad, y.upper + pad);
  if (xAxis->range().size() <= 0)
    xAxis->setRange(xAxis->range().lower - 1, xAxis->range().upper + 1);
}

void TrendPlot::mousePressEvent(QMouseEvent* event) {
  press_pos_ = event->pos();
  if (event->button() == Qt::RightButton && axisRect()->rect().contains(event->pos())) {
    panning_ = true;
    zoomed_ = true;
    pan_from_ = event->pos();
    pan_x_ = xAxis->range();
    pan_y_ = yAxis->range();
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  QCustomPlot::mousePressEvent(event);
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
  if (panning_) {
    QPoint d = event->pos() - pan_from_;
    double dx = xAxis->pixelToCoord(pan_from_.x()) - xAxis->pixelToCoord(pan_from_.x() + d.x());
    double dy = yAxis->pixelToCoord(pan_from_.y()) - yAxis->pixelToCoord(pan_from_.y() + d.y());
    xAxis->setRange(pan_x_.lower + dx, pan_x_.upper + dx);
    yAxis->setRange(pan_y_.lower + dy, pan_y_.upper + dy);
    replot(rpQueuedReplot);
  }
  if (axisRect()->rect().contains(event->pos())) {
    emit cursor_moved(xAxis->pixelToCoord(event->pos().x()), yAxis->pixelToCoord(event->pos().y()));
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
    emit chart_clicked(xAxis->pixelToCoord(event->pos().x()));
    int column = column_of(plottableAt(event->pos(), false));
    if (column >= 0) emit series_clicked(column);
  }
  QCustomPlot::mouseReleaseEvent(event);
}

}  // namespace qlx
