#pragma once
// Off-screen drawing surface of the size of a rectangle, copied to the widget in one step when
// it goes out of scope. Use it inside paintEvent so that a control never shows half a picture.
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QWidget>

class CMemDC {
 public:
  // `fill` is the surface's start: transparent lets the parent show through.
  CMemDC(QWidget* target, const QRect& rect, const QColor& fill = Qt::transparent)
      : target_(target), rect_(rect), buffer_(rect.size() * target->devicePixelRatioF()) {
    buffer_.setDevicePixelRatio(target->devicePixelRatioF());
    buffer_.fill(fill);
    painter_.begin(&buffer_);
    painter_.translate(-rect.topLeft());
    painter_.setFont(target->font());
    painter_.setLayoutDirection(target->layoutDirection());
  }
  ~CMemDC() {
    painter_.end();
    QPainter(target_).drawPixmap(rect_.topLeft(), buffer_);
  }
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  QPainter* operator->() { return &painter_; }
  QPainter& painter() { return painter_; }

 private:
  QWidget* target_;
  QRect rect_;
  QPixmap buffer_;
  QPainter painter_;
};
