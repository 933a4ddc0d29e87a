#pragma once
// The round lamps of the shell's windows (link lamp, status LEDs).
#include <QColor>
#include <QPixmap>

namespace qlx {

QPixmap led_pixmap(const QColor& c, int size);

}  // namespace qlx
