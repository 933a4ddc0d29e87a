#pragma once
// The points of one load, collected straight into the chart's own containers.
#include <qcustomplot.h>

#include <QVector>
#include <string>
#include <vector>

#include "viewer/csv/csv_types.h"

namespace qlx {

struct EventMark {
  double x;
  EventKind kind;
};

// The time texts of the data lines, looked up by x (the line number).
class TimeLabels {
 public:
  void add(double x, std::string_view text);
  // The label of the last data line at or before x; empty when there is none.
  std::string_view at(double x) const;
  size_t size() const { return xs_.size(); }
  // The i-th label in line order: its line and its text.
  uint32_t line(size_t i) const { return xs_[i]; }
  std::string_view text(size_t i) const;

 private:
  std::vector<uint32_t> xs_;  // line numbers
  std::vector<uint32_t> ends_;
  std::string pool_;
};

class ChartData : public CsvSink {
 public:
  // A guess of the data lines to come (from the file size), so the containers grow once.
  explicit ChartData(size_t expected_lines = 0) : expected_(expected_lines) {}

  void column_added(int column) override;
  void value(int column, double x, double y) override {
    series[size_t(column)].append(QCPGraphData(x, y));
  }
  void values(int column, const uint32_t* xs, const double* ys, size_t n, double x_offset) override;
  void label(double x, std::string_view text) override { labels.add(x, text); }
  void event(double x, EventKind kind) override { events.push_back({x, kind}); }

  std::vector<QVector<QCPGraphData>> series;
  std::vector<EventMark> events;
  TimeLabels labels;

 private:
  size_t expected_;
};

}  // namespace qlx
