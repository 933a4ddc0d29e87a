/*
 * Draws an SVG onto a transparent square image and saves it as PNG, returning 1 if either file
 * fails.
 */
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

#include "build_steps.h"

namespace qlx::buildtool {

int svg_to_png(const QString& svg, int size, const QString& png) {
  QSvgRenderer r(svg);
  if (!r.isValid()) {
    std::fprintf(stderr, "qlx_buildtool: cannot read '%s'\n", qPrintable(svg));
    return 1;
  }
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be cleared before painting.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  r.render(&p);
  p.end();
  if (!img.save(png, "PNG")) {
    std::fprintf(stderr, "qlx_buildtool: cannot write '%s'\n", qPrintable(png));
    return 1;
  }
  return 0;
}

}  // namespace qlx::buildtool
