/*
 * Works out the page as plain numbers before anything is drawn. report_layout takes the input, the
 * page size and the font metrics and returns positioned texts and the chart rectangle, moving one
 * y down the page as it goes. paint_report measures the fonts on the device, asks for that layout,
 * draws its texts and then has draw_report_chart place a picture of the plot in the rectangle.
 * Sizes follow the page width, so the same layout serves any resolution.
 */
#include "viewer/app/report_page.h"

#include <QPagedPaintDevice>
#include <algorithm>
#include <ctime>

#include "qtside/file_text.h"
#include "viewer/app/trend_plot.h"
#include "viewer/app/viewer_settings.h"

namespace qlx {
namespace {
constexpr const char* REPORT_FONT = "Arial";
constexpr const char* SAMPLE = "This is not a Lovesong!";
constexpr int CHART_W = 640, CHART_H = 480;

QString g(double v) {
  return QString::asprintf("%g", v);
}
}  // namespace

QString classic_time_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The day is padded to three places, so the 5th gives "Dec  5" and the text keeps its 24
  // characters. tm_year counts from 1900.
  return QString::asprintf("%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[tm.tm_wday], months[tm.tm_mon],
                           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
}

ReportLayout report_layout(const ReportInput& in, double W, double H, const ReportMetrics& m) {
  ReportLayout out;
  const double lh = m.text_height * 13 / 10;
  // The sample has 23 characters, so this is an average character width; the table's column
  // positions 0, 20, 40 and so on count in it.
  const double cw = m.sample_width / 23;
  const double lm = W / 10;
  double y = W / 30;
  // Takes y as the top of a row and stores the baseline. The reference points into the vector, so
  // it holds only until the next text is added.
  auto text = [&](double x, const QString& s) -> ReportText& {
    out.texts.push_back({x, y + m.text_height, s});
    return out.texts.back();
  };
  text(lm, QString("Generator: '%1'  -  Printer: '%2' - Local Time: %3")
               .arg(VIEWER_TITLE, in.printer_name, in.local_time));
  y += lh;
  text(lm, QString("Original Data: '%1'").arg(in.file_path.isEmpty() ? "(noname)" : in.file_path));
  y += lh;
  if (in.channels_in_alarm > 0) {
    ReportText& t = text(W * 9 / 10, QString("*** ALARM (%1 Channel%2) ***")
                                         .arg(in.channels_in_alarm)
                                         .arg(in.channels_in_alarm == 1 ? "" : "s"));
    t.point_size = 20;
    t.color = Qt::red;
    t.right_aligned = true;
    // Replaces the baseline worked out for the small font, which would set the larger text too
    // high.
    t.y = y + m.big_text_height;
    y += 2 * m.big_text_height * 13 / 10;
  }
  // The height is 0.71 of the width: with W = 1000 the margin is 100 and the chart 800 by 568.
  out.chart = QRectF(QPointF(lm, y), QPointF(W - lm, y + (71 * W - 142 * lm) / 100));
  y = out.chart.bottom() + lh / 2;
  for (auto [x, s] : {std::pair{0, "Channel"}, {20, "Minimum"}, {40, "Maximum"}}) {
    ReportText& t = text(lm + x * cw, s);
    t.bold = t.underline = true;
  }
  y += lh;
  for (const ChannelStats& c : in.channels) {
    // The report is a single page: channels whose row would pass the bottom edge are left out.
    if (y + lh > H) break;
    auto cell = [&](double at, const QString& s, QColor color = Qt::black) {
      ReportText& t = text(lm + at * cw, s);
      t.italic = !c.visible;
      t.color = color;
    };
    cell(0, file_text(c.name));
    // Wide letters make a name longer than its 20 average characters.
    out.texts.back().max_width = 19.5 * cw;
    if (c.count > 0) {
      cell(20, g(c.min));
      cell(40, g(c.max));
    }
    if (c.alarm_defined) {
      // Reaching a limit already counts as an alarm. A channel without values cannot be in alarm,
      // but its limits are still printed, in black.
      bool low = c.count > 0 && c.min <= c.alarm_low;
      bool high = c.count > 0 && c.max >= c.alarm_high;
      cell(60, g(c.alarm_low), low ? Qt::red : Qt::black);
      cell(80, g(c.alarm_high), high ? Qt::red : Qt::black);
      if (low || high) cell(100, "Alarm", Qt::red);
    }
    y += lh;
  }
  return out;
}

void draw_report_chart(QPainter& painter, TrendPlot& plot, const QRectF& area) {
  // Drawn as a picture: the chart's fonts are in points, so drawn straight onto a page of
  // 600 or 1200 dpi its texts would grow with the resolution while the lines keep to the
  // 640 x 480 layout. The picture is made at several times that size to print sharp.
  const double scale = std::clamp(area.width() / CHART_W, 1.0, 4.0);
  // An area 1280 wide gives scale 2; one 4800 wide would give 7.5 and is held at 4, a picture of
  // 2560 x 1920.
  QPixmap picture = plot.toPixmap(CHART_W, CHART_H, scale);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(area, picture, QRectF(picture.rect()));
  painter.restore();
}

bool paint_report(QPagedPaintDevice& device, TrendPlot& plot, const ReportInput& in) {
  QCPPainter painter;
  if (!painter.begin(&device)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  QFont font(REPORT_FONT, 10);
  QFont big(REPORT_FONT, 20);
  painter.setFont(font);
  // The first two metrics come from the painter's current font, so it has to be set before this.
  ReportMetrics m{double(painter.fontMetrics().height()),
                  double(painter.fontMetrics().horizontalAdvance(SAMPLE)),
                  double(QFontMetricsF(big, &device).height())};
  const double W = device.width(), H = device.height();
  ReportLayout layout = report_layout(in, W, H, m);
  for (const ReportText& t : layout.texts) {
    QFont f(REPORT_FONT, t.point_size);
    f.setBold(t.bold);
    f.setUnderline(t.underline);
    f.setItalic(t.italic);
    painter.setFont(f);
    painter.setPen(t.color);
    double x = t.x;
    QString shown = t.text;
    if (t.max_width > 0)
      shown = QFontMetricsF(f, &device).elidedText(t.text, Qt::ElideRight, t.max_width);
    // Text 250 wide that ends at 900 is drawn from 650.
    if (t.right_aligned) x -= QFontMetricsF(f, &device).horizontalAdvance(t.text);
    painter.drawText(QPointF(x, t.y), shown);
  }
  draw_report_chart(painter, plot, layout.chart);
  bool ok = painter.end();
  // Making the picture laid the plot out at 640 x 480; this lays it out for the widget again, even
  // when the painter failed to finish.
  plot.replot();
  return ok;
}

}  // namespace qlx
