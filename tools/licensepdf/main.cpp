// Prints an HTML document to PDF (A4, 20 mm margins, page numbers in the footer).
//   torvane-licensepdf <source.html> <output.pdf>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

// Renders an HTML file to a PDF. The text is laid out by QTextDocument in points and each page is
// painted onto a 300 dpi QPdfWriter, scaled by the pixels-per-point ratio. The document's page
// height leaves a footer strip, in which each page's number and the total are drawn right-aligned
// in writer pixels.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: torvane-licensepdf SOURCE.html OUTPUT.pdf\n");
    return 2;
  }
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // The content is decoded as UTF-8, while the file names use the local 8-bit encoding.
  const QString html = QString::fromUtf8(source.readAll());

  QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
  writer.setTitle(QStringLiteral("Torvane - Terms of use"));
  writer.setCreator(QStringLiteral("Torvane"));
  writer.setResolution(300);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));

  const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
  // At 300 dpi this is 100 pixels.
  const int footer = writer.resolution() / 3;  // a third of an inch for the page number
  QTextDocument document;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(10);
  document.setDefaultFont(font);
  document.setHtml(html);
  // Lay the text out in points scaled to the writer's pixels.
  const qreal scale = writer.resolution() / 72.0;
  // At 300 dpi the scale is about 4.17, so the 170 mm text width (about 2008 pixels) becomes about
  // 482 points.
  document.setPageSize(QSizeF(page.width() / scale, (page.height() - footer) / scale));

  QPainter painter(&writer);
  const int pages = document.pageCount();
  for (int i = 0; i < pages; ++i) {
    // Every page after the first starts a new PDF page; the first already exists once the painter
    // is open.
    if (i > 0) writer.newPage();
    painter.save();
    painter.scale(scale, scale);
    const QSizeF size = document.pageSize();
    // Shifts page i's slice of the long document up to the page origin, and the clip rectangle
    // keeps drawing to that slice.
    painter.translate(0, -i * size.height());
    document.drawContents(&painter, QRectF(QPointF(0, i * size.height()), size));
    painter.restore();
    // The footer is drawn after restore, so it uses unscaled writer pixels and lands in the strip
    // below the text.
    QFont small = font;
    small.setPointSizeF(8);
    painter.setFont(small);
    painter.setPen(QColor(0x5B, 0x61, 0x6B));
    painter.drawText(QRect(0, page.height() - footer, page.width(), footer),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
  }
  painter.end();
  return 0;
}
