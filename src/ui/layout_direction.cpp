/*
 * Mirrors child widget geometry for right-to-left languages. Place stores a child's logical,
 * left-to-right rectangle as a property, sets the mirrored rectangle and installs one MirrorKeeper
 * on the parent, which recomputes every such child when the parent is resized or changes
 * direction. The TextFlags helpers and the combo-box delegate turn logical alignments into visual
 * ones while letting text that Qt does not judge right-to-left read left to right.
 */
#include "ui/layout_direction.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>

#include "text/language.h"

namespace ui {
namespace {

constexpr char kLogicalGeometry[] = "torvaneLogicalGeometry";
constexpr char kKeeper[] = "torvaneMirrorKeeper";

// Watches a parent: when its size or direction changes, its placed children move with it.
class MirrorKeeper final : public QObject {
 public:
  explicit MirrorKeeper(QWidget* parent) : QObject(parent) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Resize matters because mirrored positions are measured from the parent's right edge.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange) {
      auto* parent = static_cast<QWidget*>(watched);
      for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow()) continue;
        const QVariant logical = child->property(kLogicalGeometry);
        if (logical.isValid()) child->setGeometry(Visual(parent, logical.toRect()));
      }
    }
    // Returning false lets the parent handle the event as usual.
    return false;
  }
};

void KeepMirrored(QWidget* parent) {
  // The property marks a parent that already has a keeper, so each parent gets one filter however
  // many children are placed.
  if (parent->property(kKeeper).toBool()) return;
  parent->setProperty(kKeeper, true);
  // Parented to the watched widget, so the keeper is deleted along with it.
  parent->installEventFilter(new MirrorKeeper(parent));
}

// Items that hold no right-to-left letter read left to right, aligned to the leading side.
class LeftToRightItems final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // The alignment is made visual before the direction switches to left-to-right, so the text
    // stays on the side it had in the right-to-left view.
    if (option->direction == Qt::RightToLeft && !option->text.isRightToLeft()) {
      option->displayAlignment =
          QStyle::visualAlignment(Qt::RightToLeft, option->displayAlignment);
      option->direction = Qt::LeftToRight;
    }
  }
};

}  // namespace

void ApplyLanguageDirection(const LanguageInfo& language) {
  QApplication::setLayoutDirection(IsRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
}

QRect Visual(const QWidget* widget, const QRect& bounds, const QRect& logical) {
  // Example: in a right-to-left widget 500 pixels wide, a logical rectangle at x 10 and 100 wide
  // comes back at x 390; left to right, it is returned unchanged.
  return QStyle::visualRect(widget->layoutDirection(), bounds, logical);
}

QRect Visual(const QWidget* widget, const QRect& logical) {
  return Visual(widget, widget->rect(), logical);
}

void Place(QWidget* child, const QRect& logical) {
  // Stored before the parent check, so a later resize of the parent can recompute the position.
  child->setProperty(kLogicalGeometry, logical);
  QWidget* parent = child->parentWidget();
  if (parent == nullptr || child->isWindow()) {
    // Windows and parentless widgets are placed exactly as given.
    child->setGeometry(logical);
    return;
  }
  KeepMirrored(parent);
  child->setGeometry(Visual(parent, logical));
}

void Place(QWidget* child, int x, int y, int width, int height) {
  Place(child, QRect(x, y, width, height));
}

void PlaceAt(QWidget* child, int x, int y) {
  // Keeps the child's current size, so the size must be set before calling this.
  Place(child, QRect(QPoint(x, y), child->size()));
}

int TextFlags(const QWidget* widget, Qt::Alignment logical, const QString& text) {
  return TextFlags(widget->layoutDirection(), logical, text);
}

int TextFlags(Qt::LayoutDirection direction, Qt::Alignment logical, const QString& text) {
  int flags = int(QStyle::visualAlignment(direction, logical));
  // Text that Qt does not judge right-to-left is forced to read left to right while keeping the
  // mirrored alignment.
  if (direction == Qt::RightToLeft && !text.isRightToLeft()) flags |= Qt::TextForceLeftToRight;
  return flags;
}

void KeepItemsLeftToRight(QComboBox* combo) {
  combo->setItemDelegate(new LeftToRightItems(combo));
}

}  // namespace ui
