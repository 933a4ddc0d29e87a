#include "viewer/app/chart_data.h"

#include <algorithm>

namespace qlx {

void TimeLabels::add(double x, std::string_view text) {
  xs_.push_back(x);
  pool_.append(text);
  ends_.push_back(uint32_t(pool_.size()));
}

std::string_view TimeLabels::at(double x) const {
  auto it = std::upper_bound(xs_.begin(), xs_.end(), x);
  if (it == xs_.begin()) return {};
  size_t i = size_t(it - xs_.begin()) - 1;
  uint32_t from = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(pool_).substr(from, ends_[i] - from);
}

void ChartData::column_added(int column) {
  series.resize(size_t(column) + 1);
  if (expected_) series.back().reserve(qsizetype(expected_));
}

}  // namespace qlx
