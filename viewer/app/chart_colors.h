#pragma once
// Colours as the settings file keeps them (0x00BBGGRR) and the default series colours.
#include <QColor>

namespace qlx {

QColor color_from_stored(int stored);
int color_to_stored(const QColor& c);
// The colour of the n-th line series when none is stored; the first is red.
QColor default_series_color(int n);
// The brush of an alarm band: per part (series + 7 x chart) / 8.
QColor band_color(const QColor& series, const QColor& chart);
QColor event_color(int kind);

}  // namespace qlx
