#pragma once
// Edit fields of the skin.
//
// CSkinEdit adds input limits to a one-line edit: numeric mode accepts only the digits 0 to 9
// (and backspace); with a maximum length set, typing and pasting stop once the text has reached
// it. Like a Windows edit limit, the maximum does not apply to text set by the program. It can
// also show a hint text in grey while it holds nothing: the hint is the field's text then, so a
// field whose text equals its hint counts as empty.
//
// CSkinTextBox is the multi-line, usually read-only, box with the same frame.
#include <QLineEdit>
#include <QPlainTextEdit>

class CSkinEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CSkinEdit(QWidget* parent = nullptr);

  void SetNumeric(bool numeric);
  void SetMaxLength(int length);  // 0: no maximum

  // Masks the text with '*'; a hint stays readable.
  void SetPassword(bool password);

  // Shows `hint` whenever the field is empty and has no focus.
  void SetHintText(const QString& hint);
  QString HintText() const { return hint_; }
  bool IsShowingHint() const { return !hint_.isEmpty() && text() == hint_; }
  // Puts the hint back (a form reset).
  void ShowHint();
  // The text, or empty while it shows the hint.
  QString TypedText() const { return IsShowingHint() ? QString() : text(); }

  // Pastes the clipboard's text within the limits; refused at the maximum, and in numeric mode
  // for anything but digits.
  void Paste();

  // Whether a typed character would be accepted now.
  bool AcceptsChar(QChar ch) const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void UpdateLook();

  bool numeric_ = false;
  int maxLength_ = 0;
  bool password_ = false;
  QString hint_;
};

class CSkinTextBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CSkinTextBox(QWidget* parent = nullptr);
};
