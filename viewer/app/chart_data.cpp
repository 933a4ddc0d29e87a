/*
 * Collects the points, labels and events that the CSV reader delivers. Labels share one string,
 * cut by end offsets.
 */
#include "viewer/app/chart_data.h"

#include <algorithm>

namespace qlx {

void TimeLabels::add(double x, std::string_view text) {
  xs_.push_back(uint32_t(x));
  pool_.append(text);
  // After "ab" and "cde" the ends are 2 and 5, so text(1) is the 3 characters from offset 2.
  ends_.push_back(uint32_t(pool_.size()));
}

std::string_view TimeLabels::at(double x) const {
  if (x < 0) return {};
  auto it = std::upper_bound(xs_.begin(), xs_.end(), x, [](double v, uint32_t e) { return v < e; });
  if (it == xs_.begin()) return {};
  return text(size_t(it - xs_.begin()) - 1);
}

std::string_view TimeLabels::text(size_t i) const {
  uint32_t from = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(pool_).substr(from, ends_[i] - from);
}

void ChartData::values(int column, const uint32_t* xs, const double* ys, size_t n,
                       double x_offset) {
  QVector<QCPGraphData>& s = series[size_t(column)];
  const qsizetype at = s.size();
  s.resize(at + qsizetype(n));
  QCPGraphData* d = s.data() + at;
  for (size_t i = 0; i < n; ++i) d[i] = QCPGraphData(double(xs[i]) + x_offset, ys[i]);
}

void ChartData::column_added(int column) {
  series.resize(size_t(column) + 1);
  if (expected_) series.back().reserve(qsizetype(expected_));
}

}  // namespace qlx
