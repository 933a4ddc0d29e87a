#pragma once
// The build tool's two steps; each returns the process exit status and says on stderr why it
// failed.
#include <QString>
#include <QStringList>

namespace qlx::buildtool {

// Joins the Markdown chapters (each starting on a new page) into one PDF; pictures are looked
// up relative to the first chapter's folder and shrunk to the page width.
int markdown_to_pdf(const QStringList& chapters, const QString& pdf, const QString& title);
// Renders an SVG into a square PNG of `size` pixels.
int svg_to_png(const QString& svg, int size, const QString& png);

}  // namespace qlx::buildtool
