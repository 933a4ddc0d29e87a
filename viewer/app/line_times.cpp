/*
 * Places chart points at their recorded times instead of their line numbers. LineTimes parses the
 * time labels into pairs of line and seconds and derives the usual step between them.
 * with_time_keys then matches a series to those pairs by line, swaps the keys for times and
 * inserts NaN points where the recording paused. Both the pairs and the series must be in
 * ascending line order for the searches and merges to work.
 */
#include "viewer/app/line_times.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qlx {
namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// Reads exactly n digits, refusing signs and blanks that a library conversion might accept.
bool digits(std::string_view t, size_t at, size_t n, int& out) {
  if (at + n > t.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long days_from_civil(int y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end: January and February belong to
  // the year before, and 1970-01-01 is computed with y = 1969.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + long(doe) - 719468;
}

// Second 60 is let through for leap seconds and equals second 0 of the next minute.
double seconds_of(int y, int mo, int d, int h, int mi, int s) {
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return NONE;
  return double(days_from_civil(y, mo, d)) * 86400.0 + h * 3600 + mi * 60 + s;
}

}  // namespace

// The length is tested first, which keeps the fixed separator positions within the text.
double time_text_seconds(std::string_view t) {
  int y, mo, d, h, mi, s;
  if (t.size() == 14 && digits(t, 0, 4, y) && digits(t, 4, 2, mo) && digits(t, 6, 2, d) &&
      digits(t, 8, 2, h) && digits(t, 10, 2, mi) && digits(t, 12, 2, s))
    return seconds_of(y, mo, d, h, mi, s);
  if (t.size() == 19 && t[2] == '.' && t[5] == '.' && t[10] == ' ' && digits(t, 0, 2, d) &&
      digits(t, 3, 2, mo) && digits(t, 6, 4, y) && digits(t, 11, 2, h) && digits(t, 14, 2, mi) &&
      digits(t, 17, 2, s))
    return seconds_of(y, mo, d, h, mi, s);
  if (t.size() >= 19 && t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == ' ') &&
      digits(t, 0, 4, y) && digits(t, 5, 2, mo) && digits(t, 8, 2, d) && digits(t, 11, 2, h) &&
      digits(t, 14, 2, mi) && digits(t, 17, 2, s) &&
      (t.size() == 19 || (t.size() == 20 && t[19] == 'Z')))
    return seconds_of(y, mo, d, h, mi, s);
  return NONE;
}

LineTimes::LineTimes(const TimeLabels& labels) {
  times_.reserve(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    double t = time_text_seconds(labels.text(i));
    if (!std::isnan(t)) times_.emplace_back(labels.line(i), t);
  }
  std::vector<double> steps;
  steps.reserve(times_.size());
  for (size_t i = 1; i < times_.size(); ++i) {
    double d = times_[i].second - times_[i - 1].second;
    // Repeated times and backward clock jumps are no measure of the recording rate.
    if (d > 0) steps.push_back(d);
  }
  if (!steps.empty()) {
    // The median resists pauses: steps 1, 1, 60, 1 give 1, where a mean would give 15.75. With an
    // even count the upper middle value is taken.
    auto mid = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    period_ = *mid;
  }
}

double LineTimes::at(double line) const {
  if (times_.empty()) return NONE;
  auto it =
      std::upper_bound(times_.begin(), times_.end(), line,
                       [](double v, const std::pair<uint32_t, double>& e) { return v < e.first; });
  if (it == times_.begin()) return it->second;
  return std::prev(it)->second;
}

// Scans the whole list, since times may run backwards even though lines do not. On a tie the
// earlier line stays; without entries the result is NaN.
double LineTimes::line_near(double t) const {
  double best = NONE, gap = std::numeric_limits<double>::infinity();
  for (const auto& [line, time] : times_) {
    double d = std::fabs(time - t);
    if (d < gap) {
      gap = d;
      best = line;
    }
  }
  return best;
}

QVector<QCPGraphData> with_time_keys(const QCPGraphDataContainer& points, const LineTimes& times) {
  const auto& e = times.entries();
  // Zero when no period is known, which turns gap insertion off below.
  const double limit = 1.5 * times.period();
  QVector<QCPGraphData> out;
  out.reserve(points.size() + points.size() / 64 + 16);
  // One pass while the times run forward (the usual case): keys and gaps as they come.
  size_t j = 0;
  bool in_order = true;
  for (auto it = points.constBegin(); it != points.constEnd(); ++it) {
    while (j < e.size() && double(e[j].first) < it->key) ++j;
    if (j == e.size()) break;
    // Exact comparison works because 32-bit line numbers fit a double without rounding.
    if (double(e[j].first) != it->key) continue;
    const double t = e[j].second;
    if (!out.isEmpty()) {
      const double step = t - out.back().key;
      if (step < 0) {
        in_order = false;
        break;
      }
      // With period 10 the limit is 15, so times 110 and 140 get a NaN point at 125. The point
      // itself follows, so out.back() is a real point on the next round.
      if (limit > 0 && step > limit) out.append(QCPGraphData((t + out.back().key) / 2, NONE));
    }
    out.append(QCPGraphData(t, it->value));
  }
  if (in_order) return out;
  // A logger clock set back puts later lines earlier: the line follows the time.
  QVector<QCPGraphData> timed;
  timed.reserve(points.size());
  j = 0;
  for (auto it = points.constBegin(); it != points.constEnd(); ++it) {
    while (j < e.size() && double(e[j].first) < it->key) ++j;
    if (j == e.size()) break;
    if (double(e[j].first) == it->key) timed.append(QCPGraphData(e[j].second, it->value));
  }
  // Stable, so points sharing a time keep their line order.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
  // Drops what the first pass had collected before it met the backward step.
  out.clear();
  for (qsizetype i = 0; i < timed.size(); ++i) {
    if (i > 0 && limit > 0 && timed[i].key - timed[i - 1].key > limit)
      out.append(QCPGraphData((timed[i].key + timed[i - 1].key) / 2, NONE));
    out.append(timed[i]);
  }
  return out;
}

}  // namespace qlx
