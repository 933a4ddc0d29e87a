#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <cstdio>

#include "build_steps.h"

namespace qlx::buildtool {
namespace {

// Screenshots are wider than a page; the text would run off its right edge with them.
void fit_images(QTextDocument& doc, qreal max_width) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment f = it.fragment();
      if (!f.charFormat().isImageFormat()) continue;
      QTextImageFormat img = f.charFormat().toImageFormat();
      // Loaded here and kept in the document: the copy that print() lays out would not find
      // a relative file again.
      QUrl url(img.name());
      QImage pic(doc.baseUrl().resolved(url).toLocalFile());
      if (pic.isNull()) {
        std::fprintf(stderr, "qlx_buildtool: picture '%s' not found\n", qPrintable(img.name()));
        continue;
      }
      doc.addResource(QTextDocument::ImageResource, url, pic);
      if (pic.width() <= max_width) continue;
      img.setWidth(max_width);
      img.setHeight(pic.height() * max_width / pic.width());
      QTextCursor c(&doc);
      c.setPosition(f.position());
      c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
      c.setCharFormat(img);
    }
  }
}

// Every chapter (a level-1 heading) after the first starts on a new page; headings stand
// apart from the text above them.
void format_headings(QTextDocument& doc) {
  bool first = true;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    int level = b.blockFormat().headingLevel();
    if (level == 0) continue;
    QTextCursor c(b);
    QTextBlockFormat f = b.blockFormat();
    f.setTopMargin(level == 1 ? 0 : 10);
    if (level == 1 && !first) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (level == 1) first = false;
    c.setBlockFormat(f);
  }
}

}  // namespace

int markdown_to_pdf(const QStringList& chapters, const QString& pdf, const QString& title) {
  QString text;
  for (const QString& path : chapters) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "qlx_buildtool: cannot read '%s'\n", qPrintable(path));
      return 1;
    }
    text += QString::fromUtf8(f.readAll()) + "\n\n";
  }
  QPdfWriter writer(pdf);
  writer.setTitle(title);
  writer.setCreator("qlx_buildtool");
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
  QTextDocument doc;
  doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(chapters.first()).absolutePath() + "/"));
  QFont body("DejaVu Sans", 10);
  doc.setDefaultFont(body);
  doc.setMarkdown(text);
  // The document lays out in points at print(); the page's width in those units.
  QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
  fit_images(doc, page.width() * 0.9);
  format_headings(doc);
  doc.print(&writer);
  if (!QFileInfo(pdf).size()) {
    std::fprintf(stderr, "qlx_buildtool: cannot write '%s'\n", qPrintable(pdf));
    return 1;
  }
  return 0;
}

}  // namespace qlx::buildtool
