#pragma once
// Image button drawn from the skin: one strip of four state pictures (normal, hover, pressed,
// disabled) or one picture per state, with the caption in UiFont20, white.
#include <QPushButton>
#include <QRect>
#include <QSize>

class ClrButton : public QPushButton {
  Q_OBJECT
 public:
  enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

  explicit ClrButton(QWidget* parent = nullptr);
  ClrButton(const QString& caption, QWidget* parent = nullptr);

  // A strip picture: its width holds the four state frames side by side.
  void SetStripImage(int id);
  // One picture per state; switches to separate images.
  void SetImages(int normal, int hover, int pressed, int disabled);
  int StripImage() const { return stripImage_; }

  // Caption offset from the top, or -1 to place it automatically.
  void SetTextOffset(int offset);

  void SetCaption(const QString& caption);  // keeps it and makes it the drawn text
  QString Caption() const { return caption_; }

  int CurrentState() const { return state_; }
  bool IsPressedDown() const { return pressed_; }

  // The part of a picture of `pictureSize` drawn for a state: the state's frame of a strip,
  // the whole picture with separate images.
  QRect SourceRect(QSize pictureSize, int state) const;
  // The state whose picture is drawn now: disabled buttons draw the disabled picture.
  int DrawnState() const;

 protected:
  // Every state change ends in one redraw.
  virtual void Redraw();

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Init();
  bool HasImage() const;
  int ImageFor(int state) const;
  void PaintCaption(class QPainter& painter, const QRect& client) const;

  int textOffset_ = -1;
  bool separateImages_ = false;
  int state_ = kNormal;
  bool trackLeave_ = true;
  bool pressed_ = false;
  bool focused_ = false;
  int stripImage_ = 0;
  int normalImage_ = 0;
  int hoverImage_ = 0;
  int pressedImage_ = 0;
  int disabledImage_ = 0;
  QString caption_;
};
