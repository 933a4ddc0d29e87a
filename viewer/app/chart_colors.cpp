/*
 * Converts colours between the settings' packed form and QColor, and supplies the default colours
 * of series, bands and events.
 */
#include "viewer/app/chart_colors.h"

#include "viewer/csv/csv_types.h"

namespace qlx {

// Red is the lowest byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor color_from_stored(int stored) {
  return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
}

int color_to_stored(const QColor& c) {
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QColor default_series_color(int n) {
  static const QRgb palette[] = {0xFF0000, 0x008000, 0xC8B400, 0x0000FF, 0x808080,
                                 0xFF00FF, 0x008080, 0x000080, 0x800000, 0x00C000,
                                 0x808000, 0x800080, 0x00B0B0, 0x000000, 0xFF8000};
  constexpr int count = sizeof palette / sizeof palette[0];
  // The palette repeats after 15 entries, so series 15 is red again; n must not be negative.
  return QColor(palette[n % count]);
}

QColor band_color(const QColor& s, const QColor& c) {
  // Pure red on white gives (255, 223, 223), as (0 + 7 * 255) / 8 is 223.
  return QColor((s.red() + 7 * c.red()) / 8, (s.green() + 7 * c.green()) / 8,
                (s.blue() + 7 * c.blue()) / 8);
}

QColor event_color(int kind) {
  switch (EventKind(kind)) {
    case EventKind::Time:
      return QColor(0x00, 0x80, 0x00);
    case EventKind::Fault:
      return QColor(0xFF, 0x00, 0x00);
    case EventKind::NewPar:
      return QColor(0x00, 0x00, 0xFF);
    case EventKind::Readout:
      return QColor(0x80, 0x00, 0x80);
    default:
      return QColor(0xE0, 0xC0, 0x00);
  }
}

}  // namespace qlx
