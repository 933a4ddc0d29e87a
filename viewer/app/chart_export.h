#pragma once
// Writes the chart to a PNG, PDF or SVG file, chosen by the file's extension.
#include <QString>

namespace qlx {

class TrendPlot;

// Empty on success, else what went wrong.
QString export_chart(TrendPlot& plot, const QString& path, int width, int height);
// The chart as SVG text (also used for the clipboard).
QByteArray chart_svg(TrendPlot& plot, int width, int height);

}  // namespace qlx
