#pragma once
// The printed report page: a heading with generator, printer, time and file, the alarm line,
// the chart, and a table of the channels with their minimum, maximum and alarm limits.
#include <QColor>
#include <QRectF>
#include <QString>
#include <vector>

#include "viewer/csv/csv_types.h"

class QPagedPaintDevice;
class QPainter;

namespace qlx {

class TrendPlot;

struct ReportInput {
  QString printer_name;
  QString file_path;   // empty: "(noname)"
  QString local_time;  // the classic 24-character date text
  std::vector<ChannelStats> channels;
  int channels_in_alarm = 0;
};

struct ReportText {
  double x, y;  // baseline-left, or baseline-right when right_aligned
  QString text;
  int point_size = 10;
  bool bold = false, underline = false, italic = false, right_aligned = false;
  QColor color = Qt::black;
  double max_width =
      0;  // > 0: shortened with an ellipsis to fit, so it ends before the next column
};

struct ReportLayout {
  std::vector<ReportText> texts;
  QRectF chart;
};

// Metrics of the report font on the page: text height and the width of the sample text.
struct ReportMetrics {
  double text_height;
  double sample_width;  // of "This is not a Lovesong!"
  double big_text_height;
};

ReportLayout report_layout(const ReportInput& in, double page_width, double page_height,
                           const ReportMetrics& m);
// Draws the chart into `area` of a page as laid out on a 640 x 480 screen, whatever the
// resolution of the page.
void draw_report_chart(QPainter& painter, TrendPlot& plot, const QRectF& area);
// Paints the page on a printer or PDF writer; false when painting could not start.
bool paint_report(QPagedPaintDevice& device, TrendPlot& plot, const ReportInput& in);
// Like asctime without the line end: "Wed Dec 18 12:00:00 2026".
QString classic_time_text();

}  // namespace qlx
