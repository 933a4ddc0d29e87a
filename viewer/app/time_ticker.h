#pragma once
// Bottom-axis labels from the time texts of the data lines instead of line numbers.
#include <qcustomplot.h>

#include "viewer/app/chart_data.h"

namespace qlx {

class TimeTicker : public QCPAxisTicker {
 public:
  void set_labels(TimeLabels labels) { labels_ = std::move(labels); }
  const TimeLabels& labels() const { return labels_; }

 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar format_char,
                       int precision) override;

 private:
  TimeLabels labels_;
};

// "20261218120000" as "18.12.2026\n12:00:00"; other texts stay as they are.
QString time_label_text(std::string_view text);

}  // namespace qlx
