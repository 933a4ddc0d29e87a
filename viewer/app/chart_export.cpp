/*
 * Renders the chart through QCustomPlot's own PNG and PDF writers or, for SVG, through a painter
 * into memory. Failures come back as a text for the user.
 */
#include "viewer/app/chart_export.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSvgGenerator>

#include "viewer/app/trend_plot.h"
#include "viewer/app/viewer_settings.h"

namespace qlx {

QByteArray chart_svg(TrendPlot& plot, int width, int height) {
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  QSvgGenerator gen;
  gen.setOutputDevice(&buf);
  gen.setSize(QSize(width, height));
  gen.setViewBox(QRect(0, 0, width, height));
  gen.setTitle(plot.title().isEmpty() ? QString(VIEWER_TITLE) : plot.title());
  QCPPainter painter;
  // The empty array is what export_chart takes as a failed rendering.
  if (!painter.begin(&gen)) return {};
  painter.setMode(QCPPainter::pmVectorized);
  plot.toPainter(&painter, width, height);
  // The generator completes the document when painting ends, so the buffer is read only after
  // this.
  painter.end();
  return buf.data();
}

QString export_chart(TrendPlot& plot, const QString& path, int width, int height) {
  const QString ext = QFileInfo(path).suffix().toLower();
  bool ok = false;
  if (ext == "png") {
    ok = plot.savePng(path, width, height, 1.0, -1);
  } else if (ext == "pdf") {
    ok = plot.savePdf(path, width, height, QCP::epNoCosmetic, VIEWER_TITLE,
                      plot.title().isEmpty() ? QString(VIEWER_TITLE) : plot.title());
  } else if (ext == "svg") {
    QByteArray svg = chart_svg(plot, width, height);
    QFile f(path);
    ok = !svg.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(svg) == svg.size();
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (ok) ok = f.flush();
  } else {
    return QString("Unknown export format '%1' (use .png, .pdf or .svg)").arg(path);
  }
  if (!ok) return QString("Can't write File '%1'").arg(path);
  return {};
}

}  // namespace qlx
