// Draws the program's skin pictures and writes them, with a Qt resource file listing them, to
// the folder given as the only argument. Run at build time; the pictures are our own artwork.
//
// The palette: amber (the main window's background), charcoal for the tab strip and the dark
// buttons, slate for secondary buttons, white captions and labels.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Draws every skin picture with QPainter into transparent images, saves each as a PNG named after
// its numeric id in the output folder, and writes a resource list naming those PNGs. Buttons are
// built by Strip, which calls one per-state frame painter four times, once per State. Tab icons
// are plain functions that draw into a 40 x 40 box, and TabStrip shifts each one into its own
// cell. main builds all the images first, then saves them in list order, and only then compares
// the new resource list against the one on disk.
const QColor kAmber(0xFD, 0xC3, 0x00);
const QColor kAmberLight(0xFF, 0xD4, 0x3B);
const QColor kAmberDark(0xC9, 0x9A, 0x00);
const QColor kCharcoal(0x23, 0x27, 0x2E);
const QColor kIconGrey(0xC9, 0xCD, 0xD3);

// The values 0 to 3 in this order are relied on by Strip, which casts its frame index straight to
// State.
enum State { kNormal, kHover, kPressed, kDisabled };
using FramePainter = std::function<void(QPainter&, const QRectF&, State)>;

// The premultiplied ARGB format keeps an alpha channel, and filling with transparent leaves every
// pixel a painter skips fully transparent, such as the corners outside rounded plates.
QImage Blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Antialiasing is what makes the half-pixel line positions used below come out as sharp one-pixel
// rows instead of blurred pairs.
void Begin(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Four frames side by side: normal, hover, pressed, disabled.
QImage Strip(int frameW, int frameH, const FramePainter& paint) {
  // The strip is four frames wide, so a 46 x 28 close button becomes a 184 x 28 image with the
  // hover frame at x 46 to 92.
  QImage image = Blank(frameW * 4, frameH);
  QPainter p(&image);
  Begin(p);
  for (int s = 0; s < 4; ++s) {
    p.save();
    // Clipping to the frame keeps a painter's strokes from bleeding into the next frame, and
    // save/restore drops that clip and any pen or brush the painter set.
    p.setClipRect(QRect(s * frameW, 0, frameW, frameH));
    paint(p, QRectF(s * frameW, 0, frameW, frameH), static_cast<State>(s));
    p.restore();
  }
  return image;
}

QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
  // The gradient runs from the rectangle's top edge to its bottom edge, so the colour changes only
  // vertically across the fill.
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

QPen Stroke(const QColor& c, qreal width) {
  QPen pen(c, width);
  // Round caps and joins soften the ends and corners of the thin glyph strokes.
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Window buttons sit on the amber title bar: a dark glyph, a tinted plate under the mouse.
QImage CloseButton() {
  return Strip(46, 28, [](QPainter& p, const QRectF& f, State s) {
    QColor glyph = kCharcoal;
    if (s == kHover || s == kPressed) {
      p.setPen(Qt::NoPen);
      p.setBrush(s == kHover ? QColor(0xE5, 0x48, 0x4D) : QColor(0xC2, 0x37, 0x3C));
      // The plate is inset by one pixel and has 4 px corners, so neighbouring buttons never touch.
      p.drawRoundedRect(f.adjusted(1, 1, -1, -1), 4, 4);
      glyph = Qt::white;
    } else if (s == kDisabled) {
      // The disabled glyph uses the charcoal components with an alpha of 90, letting the title bar
      // show through.
      glyph = QColor(35, 39, 46, 90);
    }
    p.setPen(Stroke(glyph, 1.8));
    const QPointF c = f.center();
    // The two diagonals each span 10 px and cross at the frame centre, forming the X.
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
  });
}

QImage MinimiseButton() {
  return Strip(31, 28, [](QPainter& p, const QRectF& f, State s) {
    QColor glyph = kCharcoal;
    if (s == kHover || s == kPressed) {
      p.setPen(Qt::NoPen);
      // A translucent black plate darkens the amber beneath it, so hover and pressed need no
      // colour of their own and the glyph stays charcoal.
      p.setBrush(QColor(0, 0, 0, s == kHover ? 28 : 56));
      p.drawRoundedRect(f.adjusted(1, 1, -1, -1), 4, 4);
    } else if (s == kDisabled) {
      glyph = QColor(35, 39, 46, 90);
    }
    p.setPen(Stroke(glyph, 1.8));
    const QPointF c = f.center();
    // The dash sits 3 px below the centre, near the baseline where a minimise mark is expected.
    p.drawLine(c + QPointF(-5, 3), c + QPointF(5, 3));
  });
}

struct ButtonColours {
  QColor normalTop, normalBottom, hoverTop, hoverBottom, pressed, disabled;
};

QImage ActionButton(const ButtonColours& c) {
  // The colours are captured by value, and the same lambda paints all four states from the one
  // struct.
  return Strip(140, 36, [c](QPainter& p, const QRectF& f, State s) {
    const QRectF body = f.adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    switch (s) {
      case kNormal: p.setBrush(Vertical(body, c.normalTop, c.normalBottom)); break;
      case kHover: p.setBrush(Vertical(body, c.hoverTop, c.hoverBottom)); break;
      // Pressed and disabled use flat fills, so only normal and hover get a gradient.
      case kPressed: p.setBrush(c.pressed); break;
      case kDisabled: p.setBrush(c.disabled); break;
    }
    p.drawRoundedRect(body, 5, 5);
    if (s == kNormal || s == kHover) {
      // A faint top highlight gives the plate some depth.
      p.setPen(QPen(QColor(255, 255, 255, 30), 1));
      // The highlight is inset 5 px, matching the corner radius, so it stays on the straight part
      // of the top edge; the 0.5 offset puts the 1 px pen on exactly one pixel row.
      p.drawLine(QPointF(body.left() + 5, body.top() + 0.5),
                 QPointF(body.right() - 5, body.top() + 0.5));
    }
  });
}

// Sub-tab buttons above the update and installed pages: tab shaped, square at the bottom.
QImage SubTab(bool selected) {
  return Strip(150, 36, [selected](QPainter& p, const QRectF& f, State s) {
    // The body keeps a 1 px side margin and a 2 px top margin but reaches the bottom edge, so the
    // tab sits flush on whatever is drawn below it.
    const QRectF body = f.adjusted(1, 2, -1, 0);
    QPainterPath shape;
    const qreal r = 6;
    shape.moveTo(body.bottomLeft());
    shape.lineTo(body.left(), body.top() + r);
    // Each top corner is a quadratic curve whose control point is the rectangle's corner, rounding
    // it over 6 px.
    shape.quadTo(body.topLeft(), QPointF(body.left() + r, body.top()));
    shape.lineTo(body.right() - r, body.top());
    shape.quadTo(body.topRight(), QPointF(body.right(), body.top() + r));
    shape.lineTo(body.bottomRight());
    shape.closeSubpath();
    QColor fill;
    if (selected) {
      fill = s == kHover ? QColor(0x2F, 0x34, 0x3C) : s == kPressed ? QColor(0x1A, 0x1D, 0x22)
             : s == kDisabled ? QColor(0x9A, 0xA0, 0xA6) : kCharcoal;
    } else {
      fill = s == kHover ? QColor(0x6B, 0x72, 0x7D) : s == kPressed ? QColor(0x4A, 0x4F, 0x57)
             : s == kDisabled ? QColor(0xA9, 0xAE, 0xB5) : QColor(0x5B, 0x61, 0x6B);
    }
    p.setPen(Qt::NoPen);
    p.fillPath(shape, fill);
    if (selected && s != kDisabled) {
      // A 3 px amber band along the bottom marks the selected tab in every state except disabled.
      p.fillRect(QRectF(body.left(), body.bottom() - 3, body.width(), 3), kAmber);
    }
  });
}

QImage TitleBar() {
  QImage image = Blank(950, 40);
  QPainter p(&image);
  Begin(p);
  p.fillRect(image.rect(), Vertical(image.rect(), kAmberLight, kAmber));
  p.setPen(QPen(kAmberDark, 1));
  // The y of 39.5 centres the 1 px pen on row 39, the last row of the 40 px bar, giving a
  // one-pixel bottom border.
  p.drawLine(QPointF(0, 39.5), QPointF(950, 39.5));
  return image;
}

// Tab icons, drawn in a 40 x 40 box.
void IconUpdate(QPainter& p) {
  // The outline's top-right corner is cut off between (25, 5) and (31, 11), and the arrow inside
  // points downward.
  QPainterPath card;
  card.moveTo(10, 5);
  card.lineTo(25, 5);
  card.lineTo(31, 11);
  card.lineTo(31, 35);
  card.lineTo(10, 35);
  card.closeSubpath();
  p.drawPath(card);
  p.drawLine(QPointF(20.5, 12), QPointF(20.5, 27));
  p.drawPolyline(QPolygonF({QPointF(15.5, 22), QPointF(20.5, 27), QPointF(25.5, 22)}));
}

void IconUser(QPainter& p) {
  p.drawEllipse(QPointF(20, 13), 6.5, 6.5);
  QPainterPath body;
  body.moveTo(7, 35);
  // Both control points lie at y 22.5, so the curve rises from the bottom corners into a shoulder
  // arc.
  body.cubicTo(7, 22.5, 33, 22.5, 33, 35);
  p.drawPath(body);
}

void IconFeedback(QPainter& p) {
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(5, 6, 30, 21), 5, 5);
  QPainterPath tail;
  tail.moveTo(12, 26);
  tail.lineTo(10, 34);
  tail.lineTo(19, 26.5);
  // Uniting the tail with the bubble and simplifying removes the seam where they overlap, so the
  // outline is stroked as one shape.
  p.drawPath(bubble.united(tail).simplified());
  p.save();
  // The dots are filled in the current pen colour, so they follow the selected or grey tint that
  // TabStrip chose.
  p.setBrush(p.pen().color());
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(13 + i * 7, 16.5), 1.8, 1.8);
  p.restore();
}

void IconPrint(QPainter& p) {
  p.drawRect(QRectF(12, 6, 16, 9));
  p.drawRoundedRect(QRectF(5, 15, 30, 13), 3, 3);
  p.save();
  p.setBrush(QColor(0x2A, 0x2F, 0x36));
  // The filled sheet is drawn after the body so it covers the body's lower outline.
  p.drawRect(QRectF(12, 23, 16, 12));
  p.restore();
  p.drawLine(QPointF(15, 28), QPointF(25, 28));
  p.drawLine(QPointF(15, 31.5), QPointF(22, 31.5));
}

QImage TabStrip(int selected) {
  // Four 190 px cells take 760 px of the 950 px width, leaving a 190 px area on the right with no
  // tab.
  const int w = 950, h = 100, cell = 190, tabs = 4;
  QImage image = Blank(w, h);
  QPainter p(&image);
  Begin(p);
  p.fillRect(image.rect(), Vertical(image.rect(), QColor(0x2C, 0x31, 0x38), QColor(0x1F, 0x23, 0x28)));
  p.setPen(QPen(QColor(0x14, 0x17, 0x1B), 1));
  p.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));

  // For selected 2, this rectangle runs from x 380 to 570, and the 4 px amber bar sits along its
  // bottom.
  const QRectF sel(selected * cell, 1, cell, h - 1);
  p.fillRect(sel, Vertical(sel, QColor(0x3A, 0x40, 0x49), QColor(0x2E, 0x33, 0x3B)));
  p.fillRect(QRectF(sel.left(), h - 4, cell, 4), kAmber);

  p.setPen(QPen(QColor(255, 255, 255, 22), 1));
  for (int i = 1; i <= tabs; ++i) {
    // The lines at the selected cell's left and right edges are skipped; for selected 2, lines are
    // drawn only at x 190 and 760.
    if (i == selected || i == selected + 1) continue;
    p.drawLine(QPointF(i * cell - 0.5, 22), QPointF(i * cell - 0.5, 78));
  }

  void (*icons[])(QPainter&) = {IconUpdate, IconUser, IconFeedback, IconPrint};
  for (int i = 0; i < tabs; ++i) {
    p.save();
    // The offset (190 - 40) / 2 = 75 centres each 40 px icon in its cell, so icon 1 starts at x
    // 265 and y 16.
    p.translate(i * cell + (cell - 40) / 2.0, 16);
    p.setPen(Stroke(i == selected ? kAmber : kIconGrey, 2.2));
    p.setBrush(Qt::NoBrush);
    // The icon functions draw in their own 40 x 40 coordinates, and the translate above places
    // them in the cell.
    icons[i](p);
    p.restore();
  }
  return image;
}

QImage Marker() {
  QImage image = Blank(16, 16);
  QPainter p(&image);
  Begin(p);
  p.setPen(Stroke(QColor(0xE5, 0x48, 0x4D), 2.2));
  p.translate(8, 8);
  // Three 11 px lines, each rotated another 60 degrees about the centre (8, 8), cross to form a
  // six-armed mark.
  for (int i = 0; i < 3; ++i) {
    p.drawLine(QPointF(0, -5.5), QPointF(0, 5.5));
    p.rotate(60);
  }
  return image;
}

QImage CheckBox(bool ticked) {
  QImage image = Blank(16, 16);
  QPainter p(&image);
  Begin(p);
  // The 1.5 offset centres the 1 px border on whole pixels, and the 13 px box leaves a 1 px
  // transparent rim in the 16 px image.
  const QRectF box(1.5, 1.5, 13, 13);
  if (ticked) {
    p.setPen(QPen(kAmberDark, 1));
    p.setBrush(kAmber);
    p.drawRoundedRect(box, 3, 3);
    p.setPen(Stroke(kCharcoal, 2));
    p.drawPolyline(QPolygonF({QPointF(4.6, 8.4), QPointF(7, 10.8), QPointF(11.6, 5.4)}));
  } else {
    p.setPen(QPen(QColor(0x8A, 0x90, 0x99), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 3, 3);
  }
  return image;
}

// Drop-down arrow of the combo boxes.
QImage Chevron() {
  QImage image = Blank(10, 6);
  QPainter p(&image);
  Begin(p);
  p.setPen(Stroke(QColor(0x5B, 0x61, 0x6B), 1.5));
  // The V spans the full 10 px width and 1 to 5 px of height, pointing down.
  p.drawPolyline(QPolygonF({QPointF(1, 1), QPointF(5, 5), QPointF(9, 1)}));
  return image;
}

QImage AppIcon() {
  QImage image = Blank(256, 256);
  QPainter p(&image);
  Begin(p);
  const QRectF plate(12, 12, 232, 232);
  p.setPen(Qt::NoPen);
  p.setBrush(Vertical(plate, QColor(0x34, 0x3A, 0x43), QColor(0x1F, 0x23, 0x28)));
  p.drawRoundedRect(plate, 52, 52);
  // Scaling by 256 / 40 = 6.4 lets the card use the same 40-unit box as the tab icons, and stroke
  // widths scale too, so the 2.6 pen draws about 16.6 px wide.
  p.scale(256 / 40.0, 256 / 40.0);
  QPainterPath card;
  card.moveTo(11, 7);
  card.lineTo(24.5, 7);
  card.lineTo(30, 12.5);
  card.lineTo(30, 33);
  card.lineTo(11, 33);
  card.closeSubpath();
  p.setBrush(kAmber);
  // The pen is still NoPen from the plate, so the card is filled amber with no outline.
  p.drawPath(card);
  p.setPen(Stroke(kCharcoal, 2.6));
  p.drawLine(QPointF(20.5, 13), QPointF(20.5, 26));
  p.drawPolyline(QPolygonF({QPointF(16, 21.5), QPointF(20.5, 26), QPointF(25, 21.5)}));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // The application object is created before any painting or argument check.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: torvane-skingen <output folder>\n");
    // Exit code 2 marks a usage error, and 1 marks a folder or file failure.
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "torvane-skingen: cannot create %s\n", argv[1]);
    return 1;
  }

  // Each id becomes the PNG's file name, and the vector order sets the order of the entries in the
  // resource list.
  std::vector<std::pair<int, QImage>> pictures = {
      {128, AppIcon()},
      {131, CloseButton()},
      {132, MinimiseButton()},
      {133, ActionButton({QColor(0x3A, 0x40, 0x49), QColor(0x2A, 0x2F, 0x36), QColor(0x47, 0x4E, 0x58),
                          QColor(0x37, 0x3D, 0x45), QColor(0x1B, 0x1E, 0x23), QColor(0xB4, 0xB8, 0xBE)})},
      {134, ActionButton({QColor(0xE0, 0x52, 0x52), QColor(0xC9, 0x3C, 0x3C), QColor(0xE8, 0x63, 0x63),
                          QColor(0xD2, 0x48, 0x48), QColor(0xA8, 0x30, 0x30), QColor(0xE3, 0xB5, 0xB5)})},
      {144, TitleBar()},
      {145, TabStrip(0)},
      {146, TabStrip(1)},
      {147, TabStrip(2)},
      {148, TabStrip(3)},
      {170, Marker()},
      {180, CheckBox(false)},
      {181, CheckBox(true)},
      {182, Chevron()},
      {314, SubTab(false)},
      {315, SubTab(true)},
  };

  QString qrc;
  QTextStream qrcOut(&qrc);
  // The file entries are relative to the list itself, which is written into the same folder as the
  // PNGs, and are served under the /skin prefix.
  qrcOut << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/skin\">\n";
  for (const auto& [id, image] : pictures) {
    const QString name = QString::number(id) + ".png";
    if (!image.save(out + "/" + name, "PNG")) {
      std::fprintf(stderr, "torvane-skingen: cannot write %s\n", qPrintable(name));
      // A failed save returns before skins.qrc is touched, so the existing list is left as it was.
      return 1;
    }
    qrcOut << "  <file>" << name << "</file>\n";
  }
  qrcOut << "</qresource>\n</RCC>\n";
  qrcOut.flush();

  // Rewrite the resource list only when it changes, so rcc's output stays up to date cheaply.
  QFile file(out + "/skins.qrc");
  // If the read-only open fails, the file is treated as changed and is written.
  if (file.open(QIODevice::ReadOnly) && file.readAll() == qrc.toUtf8()) return 0;
  // The file must be closed before it is opened again for writing, since an open QFile cannot be
  // reopened.
  file.close();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(qrc.toUtf8()) < 0) {
    std::fprintf(stderr, "torvane-skingen: cannot write skins.qrc\n");
    return 1;
  }
  return 0;
}
