/*
 * Draws the shared frameless window and builds the form pieces every dialog uses. CSkinDialog
 * paints everything itself in PaintBackground: the ground, the title bar image with the elided
 * title, and, once SetBand has given a heading, the shaded band; SetTitleText and SetBand store
 * their text and repaint only their own strip. A left press the dialog itself receives records the
 * offset from the window corner, moves follow it, and a release ends the drag. The form functions
 * return new widgets with the given parent, styled in UiFont16 and the skin colours.
 */
#include "ui/skin_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QLabel>
#include <QLinearGradient>
#include <QPainterPath>
#include <algorithm>

#include "ui/controls/clr_button.h"
#include "ui/controls/skin.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"

CSkinDialog::CSkinDialog(QWidget* parent, QSize size, bool minimiseBox) : QDialog(parent) {
  // With a parent the window is a dialog, without one a top-level window; in both cases the system
  // frame is dropped, so the close and minimise buttons below are ordinary widgets.
  Qt::WindowFlags flags = Qt::FramelessWindowHint | (parent ? Qt::Dialog : Qt::Window);
  if (minimiseBox) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  setFixedSize(size);
  setAttribute(Qt::WA_OpaquePaintEvent);

  closeButton_ = new ClrButton(this);
  closeButton_->setObjectName(QStringLiteral("close"));
  closeButton_->SetStripImage(skin::kCloseButton);
  ui::Place(closeButton_, width() - 46, 2, 46, 28);
  closeButton_->setFocusPolicy(Qt::NoFocus);
  connect(closeButton_, &QPushButton::clicked, this, [this] { OnCloseButton(); });

  if (minimiseBox) {
    minimiseButton_ = new ClrButton(this);
    minimiseButton_->setObjectName(QStringLiteral("1004"));
    minimiseButton_->SetStripImage(skin::kMinimiseButton);
    // The minimise button, 31 pixels wide, sits just left of the 46-pixel close button, at width -
    // 77; PaintBackground stops the title at those same offsets.
    ui::Place(minimiseButton_, width() - 77, 2, 31, 28);
    minimiseButton_->setFocusPolicy(Qt::NoFocus);
    connect(minimiseButton_, &QPushButton::clicked, this, [this] { showMinimized(); });
  }
}

void CSkinDialog::SetTitleText(const QString& title) {
  title_ = title;
  setWindowTitle(title);
  // Only the title bar strip is repainted.
  update(0, 0, width(), kTitleBarHeight);
}

void CSkinDialog::SetBand(const QString& heading, const QString& line) {
  bandHeading_ = heading;
  bandLine_ = line;
  update(0, kTitleBarHeight, width(), kBandHeight);
}

void CSkinDialog::OnCloseButton() { reject(); }

QRect CSkinDialog::ClientArea() const {
  // Everything under the 40-pixel title bar, the band included: for a 700-pixel dialog, y from 40
  // to 700.
  return QRect(0, kTitleBarHeight, width(), height() - kTitleBarHeight);
}

void CSkinDialog::PaintBackground(QPainter& painter) {
  painter.fillRect(rect(), skin::Amber());
  painter.drawPixmap(QRect(0, 0, width(), kTitleBarHeight), skin::Png(skin::kTitleBar));
  painter.setFont(UiFont24());
  painter.setPen(skin::Ink());
  // The title ends before the buttons (left-to-right terms; mirrored with the window).
  const int right = width() - (minimiseButton_ ? 77 : 46) - 8;
  // For example, at width 950 without a minimise button, right = 950 - 46 - 8 = 896 and the title
  // box is 886 pixels wide.
  painter.drawText(ui::Visual(this, QRect(10, 8, right - 10, kTitleBarHeight - 8)),
                   Qt::AlignLeft | Qt::AlignTop,
                   painter.fontMetrics().elidedText(title_, Qt::ElideRight, right - 10));

  // Without a heading no band is drawn and the amber ground shows there.
  if (bandHeading_.isEmpty()) return;
  const QRect band(0, kTitleBarHeight, width(), kBandHeight);
  QLinearGradient shade(band.topLeft(), band.bottomLeft());
  shade.setColorAt(0, skin::Slate().darker(150));
  shade.setColorAt(1, skin::Charcoal());
  painter.fillRect(band, shade);
  const int icon = 60;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The 60-pixel icon is centred in the band and raised 2 pixels: top = 40 + (100 - 60) / 2 - 2 =
  // 58.
  painter.drawPixmap(ui::Visual(this, QRect(40, band.top() + (kBandHeight - icon) / 2 - 2, icon, icon)),
                     skin::Png(skin::kAppIcon));
  // The text starts 20 pixels right of the icon, at x = 120, and both lines stop 40 pixels from
  // the right edge; only the second line is elided.
  const int textLeft = 40 + icon + 20;
  painter.setFont(UiFont32());
  painter.setPen(Qt::white);
  painter.drawText(ui::Visual(this, QRect(textLeft, band.top() + 14, width() - textLeft - 40, 40)),
                   Qt::AlignLeft | Qt::AlignVCenter, bandHeading_);
  painter.setFont(UiFont16());
  painter.setPen(skin::Line());
  painter.drawText(ui::Visual(this, QRect(textLeft, band.top() + 56, width() - textLeft - 40, 24)),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(UiFont16()).elidedText(bandLine_, Qt::ElideRight, width() - textLeft - 40));
}

void CSkinDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBackground(painter);
}

void CSkinDialog::BeginDrag(const QPointF& global) {
  // Moving the window to the pointer minus this offset keeps the grabbed spot under the pointer.
  dragOffset_ = global.toPoint() - frameGeometry().topLeft();
}

void CSkinDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    BeginDrag(event->globalPosition());
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event) {
  // The window moves only while a drag is recorded and the left button is still held.
  if (dragOffset_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - *dragOffset_);
    event->accept();
    return;
  }
  QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event) {
  // Any button's release ends the drag.
  dragOffset_.reset();
  QDialog::mouseReleaseEvent(event);
}

CFormPanel::CFormPanel(QWidget* parent) : QWidget(parent) {}

void CFormPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset puts the antialiased 1-pixel border on whole pixels inside the widget
  // rather than half outside it.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  painter.fillPath(path, skin::Page());
  painter.setPen(QPen(skin::AmberDark(), 1));
  painter.drawPath(path);
}

namespace form {

QLabel* Note(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setFont(UiFont16());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, skin::Slate());
  label->setPalette(palette);
  label->setWordWrap(true);
  return label;
}

CStaticEx* Label(QWidget* parent, const QString& text) {
  auto* label = new CStaticEx(text, parent);
  label->setFont(UiFont16());
  label->SetTextColor(skin::Ink());
  // The minimum height is the font's line height plus 2 pixels.
  label->setMinimumHeight(QFontMetrics(UiFont16()).height() + 2);
  return label;
}

CSkinEdit* Edit(QWidget* parent, int maxLength) {
  auto* edit = new CSkinEdit(parent);
  edit->setFont(UiFont16());
  edit->setFixedHeight(30);
  // A maxLength of 0 or less sets no limit.
  if (maxLength > 0) edit->SetMaxLength(maxLength);
  return edit;
}

CLabelEx* Link(QWidget* parent, const QString& text) {
  auto* link = new CLabelEx(text, parent);
  link->setFont(UiFont16());
  link->SetMode(CLabelEx::kHyperlink);
  link->SetTextColor(skin::Slate());
  link->setCursor(Qt::PointingHandCursor);
  link->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return link;
}

ClrButton* Button(QWidget* parent, const QString& caption) {
  auto* button = new ClrButton(caption, parent);
  button->SetStripImage(skin::kButtonDark);
  button->setFixedHeight(36);
  // Wide enough for the caption on one line, in any language.
  button->setMinimumWidth(std::max(120, QFontMetrics(UiFont20()).horizontalAdvance(caption) + 40));
  return button;
}

QWidget* Marker(QWidget* parent) {
  auto* marker = new QLabel(parent);
  marker->setPixmap(skin::Png(skin::kMarker));
  marker->setFixedSize(16, 16);
  return marker;
}

}  // namespace form
