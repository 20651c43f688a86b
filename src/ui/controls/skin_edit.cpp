/*
 * Implements the skinned one-line edit, which enforces its own digit and length limits at the two
 * places where users add text, key presses and Paste, and keeps the grey hint as the field's
 * actual text. UpdateLook runs after every text change and derives echo mode and text colour from
 * whether the hint is shown. The focus handlers clear the hint on entry and put it back when the
 * field is left empty. The shared FrameStyle sheet also gives the multi-line box its frame.
 */
#include "ui/controls/skin_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// %1 is the widget class used as the selector and %2 the text colour; the readOnly rule matches
// the property QLineEdit exposes.
QString FrameStyle(const char* widget, const QString& textColour) {
  return QStringLiteral(
             "%1 { border: 1px solid #D5D8DD; border-radius: 3px; padding: 2px 6px;"
             " background: #FFFFFF; color: %2; selection-background-color: #FFE27A;"
             " selection-color: #1F2328; lineedit-password-character: 42; }"
             "%1:hover { border-color: #A9AEB5; }"
             "%1:focus { border-color: #C99A00; }"
             "%1:disabled { background: #F1F2F4; color: #8A9099; }"
             "%1[readOnly=\"true\"] { background: #F6F7F8; }")
      .arg(QLatin1String(widget), textColour);
}

}  // namespace

CSkinEdit::CSkinEdit(QWidget* parent) : QLineEdit(parent) {
  // Dropped text would be inserted without the key and Paste checks.
  setAcceptDrops(false);
  setMinimumHeight(24);
  // Every change, typed or set by the program, re-evaluates whether the hint is shown, so colour
  // and echo mode follow the text.
  connect(this, &QLineEdit::textChanged, this, [this] { UpdateLook(); });
  UpdateLook();
}

void CSkinEdit::SetNumeric(bool numeric) {
  numeric_ = numeric;
  // Covers the input paths that bypass key presses (input methods).
  setValidator(numeric ? new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this)
                       : nullptr);
}

// A negative length is stored as 0, meaning no maximum.
void CSkinEdit::SetMaxLength(int length) { maxLength_ = length > 0 ? length : 0; }

void CSkinEdit::SetPassword(bool password) {
  password_ = password;
  UpdateLook();
}

void CSkinEdit::SetHintText(const QString& hint) {
  // Read before hint_ changes, since IsShowingHint compares the text with the current hint.
  const bool wasHint = IsShowingHint();
  hint_ = hint;
  // A focused field is left alone; focusOutEvent shows the new hint once it loses focus while
  // empty.
  if ((wasHint || text().isEmpty()) && !hasFocus()) setText(hint_);
  UpdateLook();
}

void CSkinEdit::ShowHint() {
  setText(hint_);
  UpdateLook();
}

void CSkinEdit::UpdateLook() {
  const bool hint = IsShowingHint();
  // The hint stays unmasked even in password mode.
  setEchoMode(password_ && !hint ? QLineEdit::Password : QLineEdit::Normal);
  const QString style = FrameStyle("QLineEdit", hint ? QStringLiteral("rgb(200,200,200)")
                                                     : QStringLiteral("#1F2328"));
  // Compared first, so a keystroke that does not switch between hint and text leaves the sheet
  // untouched.
  if (styleSheet() != style) setStyleSheet(style);
}

bool CSkinEdit::AcceptsChar(QChar ch) const {
  // Backspace passes even at the limit, so a full field can still shrink.
  if (ch == QChar('\b')) return true;
  if (numeric_ && !(ch >= QChar('0') && ch <= QChar('9'))) return false;
  // Example: with a maximum of 16 and 16 characters present, every printable character is refused,
  // even while text is selected.
  if (maxLength_ > 0 && text().length() >= maxLength_) {
    // The designed limit refuses '0' to 'z'; at the edit limit no other character fits either.
    return false;
  }
  return true;
}

void CSkinEdit::Paste() {
  if (isReadOnly()) return;
  if (maxLength_ > 0 && text().length() >= maxLength_) return;
  QString clip = QApplication::clipboard()->text();
  // Trailing line breaks are dropped and each inner one becomes a space: "12\r\n34\r\n" turns into
  // "12  34" with two spaces.
  clip.remove(QRegularExpression("[\\r\\n]+$"));
  clip.replace(QRegularExpression("[\\r\\n]"), " ");
  if (clip.isEmpty()) return;
  // In numeric mode the whole clip must be digits, so "12  34" from above pastes nothing.
  if (numeric_ && !QRegularExpression("^[0-9]+$").match(clip).hasMatch()) return;
  if (maxLength_ > 0) {
    // Selected text will be replaced, so it frees room: a maximum of 10 with 8 characters, 3 of
    // them selected, leaves room for 5.
    const int room = maxLength_ - (text().length() - selectedText().length());
    if (room <= 0) return;
    clip.truncate(room);
  }
  insert(clip);
}

bool CSkinEdit::event(QEvent* event) {
  const bool handled = QLineEdit::event(event);
  if (event->type() == QEvent::Polish) {
    // The mask character comes from the style sheet, which is read only on a style change.
    QEvent styleChange(QEvent::StyleChange);
    // Delivered straight to changeEvent, the handler for style changes, after the base class has
    // handled the polish.
    QLineEdit::changeEvent(&styleChange);
  }
  return handled;
}

void CSkinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    Paste();
    return;
  }
  const QString typed = event->text();
  // Shortcuts with Control or Meta pass through unchecked, as do keys whose text starts with a
  // non-printable character.
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (!typed.isEmpty() && !command && typed.at(0).isPrint()) {
    // Text of several characters is refused as a whole if any one of them fails.
    for (QChar ch : typed) {
      if (!AcceptsChar(ch)) {
        event->accept();  // refused, and not passed on to the dialog either
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(event);
}

void CSkinEdit::focusInEvent(QFocusEvent* event) {
  if (IsShowingHint()) {
    // Cleared before the base handler, so the caret lands in an empty field.
    clear();
    UpdateLook();
  }
  QLineEdit::focusInEvent(event);
}

void CSkinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Focus lost to a popup, such as this field's own context menu, keeps the empty text, so the
  // hint does not appear under the menu.
  if (!hint_.isEmpty() && text().isEmpty() && event->reason() != Qt::PopupFocusReason) ShowHint();
}

void CSkinEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // The standard paste would go around the limits.
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String("edit-paste")) {
      // All existing connections of the standard paste action are cut, so only Paste runs.
      disconnect(action, nullptr, nullptr, nullptr);
      connect(action, &QAction::triggered, this, &CSkinEdit::Paste);
    }
  }
  // The menu pops up without blocking and deletes itself once closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

CSkinTextBox::CSkinTextBox(QWidget* parent) : QPlainTextEdit(parent) {
  // A fixed ink colour, because the box has no hint state.
  setStyleSheet(FrameStyle("QPlainTextEdit", QStringLiteral("#1F2328")));
}
