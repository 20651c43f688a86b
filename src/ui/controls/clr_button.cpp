/*
 * Paints a push button from skin pictures, chosen by a normal, hover or pressed state that its own
 * mouse, focus and enable handlers keep. With no picture id set, it falls back to plain
 * QPushButton painting. Each handler updates state_ and calls Redraw. paintEvent takes the picture
 * for DrawnState, cuts that state's frame out of a strip or uses a whole separate picture, and
 * draws the caption over it. trackLeave_ marks that the pointer is outside, so the next enter or
 * move switches to hover once.
 */
#include "ui/controls/clr_button.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "ui/controls/mem_dc.h"
#include "ui/controls/skin.h"
#include "ui/fonts.h"

ClrButton::ClrButton(QWidget* parent) : QPushButton(parent) { Init(); }

ClrButton::ClrButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  caption_ = caption;
  Init();
}

void ClrButton::Init() {
  // Hover states need moves without a pressed button; the parent shows where the picture is
  // transparent.
  setMouseTracking(true);
  // Qt's own hover handling is off; hover is tracked through trackLeave_ and state_ instead.
  setAttribute(Qt::WA_Hover, false);
  setAutoFillBackground(false);
}

void ClrButton::SetStripImage(int id) {
  stripImage_ = id;
  separateImages_ = false;
  Redraw();
}

void ClrButton::SetImages(int normal, int hover, int pressed, int disabled) {
  normalImage_ = normal;
  hoverImage_ = hover;
  pressedImage_ = pressed;
  disabledImage_ = disabled;
  separateImages_ = true;
  Redraw();
}

void ClrButton::SetTextOffset(int offset) {
  textOffset_ = offset;
  Redraw();
}

void ClrButton::SetCaption(const QString& caption) {
  caption_ = caption;
  setText(caption);
  Redraw();
}

bool ClrButton::HasImage() const {
  // Any nonzero id counts. With none set, the button paints as an ordinary QPushButton.
  return stripImage_ || normalImage_ || hoverImage_ || pressedImage_ || disabledImage_;
}

int ClrButton::ImageFor(int state) const {
  // A strip holds every state in one picture, so the id is the same whatever the state.
  if (!separateImages_) return stripImage_;
  switch (state) {
    case kHover: return hoverImage_;
    case kPressed: return pressedImage_;
    case kDisabled: return disabledImage_;
    default: return normalImage_;
  }
}

QRect ClrButton::SourceRect(QSize pictureSize, int state) const {
  if (separateImages_) return QRect(QPoint(0, 0), pictureSize);
  // The strip holds four equal frames in state order. For a 400-pixel-wide strip each frame is 100
  // wide, and the pressed state (2) starts at x = 200.
  const int frame = pictureSize.width() / 4;
  return QRect(frame * state, 0, frame, pictureSize.height());
}

int ClrButton::DrawnState() const { return isEnabled() ? state_ : kDisabled; }

void ClrButton::Redraw() { update(); }

void ClrButton::paintEvent(QPaintEvent* event) {
  if (!HasImage()) {
    QPushButton::paintEvent(event);
    return;
  }
  // Drawn off-screen and copied in one step; transparent where the picture is, so the parent's
  // background shows through.
  const QRect client = rect();
  CMemDC dc(this, client);
  dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
  const int state = DrawnState();
  const QPixmap picture = skin::Png(ImageFor(state));
  // A missing picture leaves the area transparent, but the caption is still drawn.
  if (!picture.isNull()) dc->drawPixmap(client, picture, SourceRect(picture.size(), state));
  PaintCaption(dc.painter(), client);
}

void ClrButton::PaintCaption(QPainter& painter, const QRect& client) const {
  const QString caption = text();
  if (caption.isEmpty()) return;
  painter.setFont(UiFont20());
  painter.setPen(Qt::white);
  // With an offset, the caption is one line at that distance from the top. Otherwise a caption
  // wider than the button wraps inside a 5 by 3 pixel inset, and a narrower one is centred on one
  // line.
  if (textOffset_ >= 0) {
    painter.drawText(client.translated(0, textOffset_), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     caption);
  } else if (QFontMetrics(UiFont20()).horizontalAdvance(caption) > client.width()) {
    painter.drawText(client.adjusted(5, 3, -5, -3), Qt::AlignCenter | Qt::TextWordWrap, caption);
  } else {
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, caption);
  }
}

void ClrButton::mouseMoveEvent(QMouseEvent* event) {
  if (trackLeave_) {
    trackLeave_ = false;
    state_ = kHover;
    Redraw();
  }
  QPushButton::mouseMoveEvent(event);
}

void ClrButton::enterEvent(QEnterEvent* event) {
  // Entering is the first move over the button.
  if (trackLeave_) {
    trackLeave_ = false;
    state_ = kHover;
    Redraw();
  }
  QPushButton::enterEvent(event);
}

void ClrButton::leaveEvent(QEvent* event) {
  trackLeave_ = true;
  state_ = kNormal;
  Redraw();
  QPushButton::leaveEvent(event);
}

void ClrButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    state_ = kPressed;
    if (focusPolicy() & Qt::TabFocus) setFocus(Qt::MouseFocusReason);
    Redraw();
  }
  QPushButton::mousePressEvent(event);
}

void ClrButton::mouseReleaseEvent(QMouseEvent* event) {
  // A release without a matching left press on this button leaves the state as it is.
  if (event->button() == Qt::LeftButton && pressed_) {
    state_ = kHover;
    Redraw();
    pressed_ = false;
  }
  // The ordinary click notification follows as for any button.
  QPushButton::mouseReleaseEvent(event);
}

void ClrButton::focusInEvent(QFocusEvent* event) {
  focused_ = true;
  Redraw();
  QPushButton::focusInEvent(event);
}

void ClrButton::focusOutEvent(QFocusEvent* event) {
  focused_ = false;
  Redraw();
  QPushButton::focusOutEvent(event);
}

void ClrButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // A disabled button gets no leave notification; start afresh when it comes back.
    if (!isEnabled()) {
      state_ = kNormal;
      trackLeave_ = true;
      pressed_ = false;
    }
    Redraw();
  }
  QPushButton::changeEvent(event);
}
