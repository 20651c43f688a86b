#pragma once
// Right-to-left windows for Hebrew and Arabic. Qt mirrors layouts and its own controls once the
// application's direction is set; the windows place most controls by hand and the skinned
// controls draw themselves, so both go through the helpers here, written in left-to-right
// terms and mirrored when the widget runs right to left.
#include <QRect>
#include <QString>

class QComboBox;
class QWidget;
struct LanguageInfo;

namespace ui {

// Sets the application's layout direction from the language (before any window is made).
void ApplyLanguageDirection(const LanguageInfo& language);

// Places child at `logical`, a rectangle in left-to-right terms inside its parent; under a
// right-to-left parent it stands mirrored, and stays so when the parent is resized.
void Place(QWidget* child, const QRect& logical);
void Place(QWidget* child, int x, int y, int width, int height);
// Moves child to `logical` (its size kept), mirrored as Place does.
void PlaceAt(QWidget* child, int x, int y);

// The rectangle `logical` (left-to-right terms) inside `bounds` as drawn in widget's direction.
QRect Visual(const QWidget* widget, const QRect& bounds, const QRect& logical);
QRect Visual(const QWidget* widget, const QRect& logical);  // bounds: the widget's rect

// Numbers, versions, serial numbers, drive letters and paths read left to right in every
// language. TextFlags gives the drawText flags for text aligned `logical` (left-to-right terms)
// in widget: the alignment mirrored with the widget, and a text without a right-to-left letter
// laid out left to right, so "E:\" never shows as "\:E".
int TextFlags(const QWidget* widget, Qt::Alignment logical, const QString& text);
int TextFlags(Qt::LayoutDirection direction, Qt::Alignment logical, const QString& text);
// The combo box's list shows its items so, on the leading side of a mirrored window.
void KeepItemsLeftToRight(QComboBox* combo);

}  // namespace ui
