#pragma once
// Bottom-axis labels from the time texts of the data lines instead of line numbers.
#include <qcustomplot.h>

#include "viewer/app/chart_data.h"

namespace qlx {

class TimeTicker : public QCPAxisTicker {
 public:
  // `axis` is the axis the labels go under; its width and font decide how many fit.
  explicit TimeTicker(QCPAxis* axis = nullptr) : axis_(axis) {}
  void set_labels(TimeLabels labels) { labels_ = std::move(labels); }
  const TimeLabels& labels() const { return labels_; }

 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar format_char,
                       int precision) override;
  // Whole lines only, and far enough apart that the time texts do not overlap.
  double getTickStep(const QCPRange& range) override;

 private:
  QCPAxis* axis_;
  TimeLabels labels_;
};

// The smallest of 1, 2, 5, 10, 20, 25, 50, 100 ... that is at least `at_least`.
double whole_tick_step(double at_least);

// "20261218120000" as "18.12.2026\n12:00:00"; other texts stay as they are.
QString time_label_text(std::string_view text);

}  // namespace qlx
