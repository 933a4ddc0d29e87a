// qlx_buildtool pdf OUT.pdf TITLE CHAPTER.md...   |   qlx_buildtool png IN.svg SIZE OUT.png
#include <QGuiApplication>
#include <cstdio>

#include "build_steps.h"

int main(int argc, char** argv) {
  // A build machine has no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList a = app.arguments();
  if (a.size() >= 5 && a[1] == "pdf") return qlx::buildtool::markdown_to_pdf(a.mid(4), a[2], a[3]);
  if (a.size() == 5 && a[1] == "png") {
    bool ok = false;
    int size = a[3].toInt(&ok);
    if (ok && size > 0) return qlx::buildtool::svg_to_png(a[2], size, a[4]);
  }
  std::fprintf(stderr,
               "usage: qlx_buildtool pdf OUT.pdf TITLE CHAPTER.md...\n"
               "       qlx_buildtool png IN.svg SIZE OUT.png\n");
  return 2;
}
