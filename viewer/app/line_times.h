#pragma once
// The time-true x axis: the time of every data line, read from its time text, so points can
// be placed at their times and a pause in the recording shows as a pause.
#include <qcustomplot.h>

#include <string_view>
#include <utility>
#include <vector>

#include "viewer/app/chart_data.h"

namespace qlx {

// Seconds since 1970 of a time text as the shell and the exports write it
// ("YYYYMMDDhhmmss", "DD.MM.YYYY hh:mm:ss", "YYYY-MM-DD hh:mm:ss", "YYYY-MM-DDThh:mm:ssZ"),
// taken as written (no zone applied); NaN for any other text.
double time_text_seconds(std::string_view text);

class LineTimes {
 public:
  // The times of the labelled lines of a load; lines whose label is no time are left out.
  explicit LineTimes(const TimeLabels& labels = {});
  bool empty() const { return times_.empty(); }
  // The time of the last timed line at or before `line`, else of the first after it.
  double at(double line) const;
  // The timed line whose time lies nearest `t`.
  double line_near(double t) const;
  // The usual step between consecutive readings (the median), 0 with fewer than two.
  double period() const { return period_; }
  // Line and seconds of every timed line, in line order.
  const std::vector<std::pair<uint32_t, double>>& entries() const { return times_; }

 private:
  std::vector<std::pair<uint32_t, double>> times_;  // line, seconds; in line order
  double period_ = 0;
};

// The points with their lines' times as keys, in time order; between two points further
// apart than 1.5 periods a gap (NaN) breaks the line. Points of untimed lines are left out.
QVector<QCPGraphData> with_time_keys(const QCPGraphDataContainer& points, const LineTimes& times);

}  // namespace qlx
