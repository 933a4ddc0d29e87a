/*
 * Paints a filled circle with a darker rim on a transparent square, inset by one pixel to leave
 * room for the rim.
 */
#include "win/shared/led_pixmap.h"

#include <QPainter>

namespace qlx {

QPixmap led_pixmap(const QColor& c, int size) {
  QPixmap p(size, size);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(c.darker(160));
  g.setBrush(c);
  g.drawEllipse(1, 1, size - 2, size - 2);
  return p;
}

}  // namespace qlx
