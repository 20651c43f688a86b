/*
 * Drives CSkinEdit through QTest key clicks, the shared clipboard and hand-sent focus events to
 * check how it filters input. Numeric mode keeps only digits. The maximum length limits typed and
 * pasted text but not text the program sets. A hint fills the empty field and switches the
 * password echo off until focus comes in. Every test builds its own edit. The clipboard is shared
 * by the whole process, so each paste test sets its clipboard text itself.
 */
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/controls/skin_edit.h"

namespace {

// Sends each character as its own key press and release, so the edit filters every character as if
// typed; setText would skip that filtering.
void Type(CSkinEdit& edit, const QString& text) { QTest::keyClicks(&edit, text); }

TEST(SkinEditTest, NumericModeTakesOnlyDigitsAndBackspace) {
  CSkinEdit edit;
  edit.SetNumeric(true);
  // Only 1, 2, 3 and 4 are digits here, so the letters, the blank and the minus are all dropped
  // and "1234" is left.
  Type(edit, "12ab3 -x4");
  EXPECT_EQ(edit.text(), "1234");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), "123");
}

TEST(SkinEditTest, FullFieldRefusesTypedCharacters) {
  // Digits, lower-case and upper-case letters each get a fresh full field, so a refusal can't come
  // from the character's class alone.
  for (const char* typed : {"7", "q", "Z", "0", "z"}) {
    CSkinEdit edit;
    edit.SetMaxLength(6);
    Type(edit, "abc123");
    ASSERT_EQ(edit.text(), "abc123");
    Type(edit, typed);
    EXPECT_EQ(edit.text(), "abc123") << typed;
  }
}

TEST(SkinEditTest, FieldBelowItsMaximumTakesCharactersUpToIt) {
  CSkinEdit edit;
  edit.SetMaxLength(6);
  // Eight characters against a maximum of six: "abcdef" is taken, then "g" and "h" are refused
  // because the field is full.
  Type(edit, "abcdefgh");
  EXPECT_EQ(edit.text(), "abcdef");
  QTest::keyClick(&edit, Qt::Key_Backspace);  // backspace always works
  EXPECT_EQ(edit.text(), "abcde");
}

TEST(SkinEditTest, PastingIsRefusedAtTheMaximumAndCutBelowIt) {
  QApplication::clipboard()->setText("XYZ");
  CSkinEdit edit;
  edit.SetMaxLength(6);
  Type(edit, "123456");
  // Both the Ctrl+V shortcut and the Paste() call must be refused while the six-character field is
  // full.
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "123456");
  edit.Paste();
  EXPECT_EQ(edit.text(), "123456");

  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  // The two backspaces leave "1234" with room for two more, so the three-character clipboard "XYZ"
  // is cut to "XY", which gives "1234XY".
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "1234XY");
}

TEST(SkinEditTest, NumericFieldRefusesPastedLetters) {
  CSkinEdit edit;
  edit.SetNumeric(true);
  QApplication::clipboard()->setText("12a");
  // One letter in "12a" makes the whole paste fail, not just the letter, so the field stays empty.
  edit.Paste();
  EXPECT_EQ(edit.text(), "");
  QApplication::clipboard()->setText("4711");
  edit.Paste();
  EXPECT_EQ(edit.text(), "4711");
}

TEST(SkinEditTest, ProgramTextIsNotLimited) {
  CSkinEdit edit;
  edit.SetMaxLength(4);
  // setText puts all 16 characters into a field limited to 4; the limit applies only to input from
  // the user.
  edit.setText("longer than four");
  EXPECT_EQ(edit.text(), "longer than four");
}

TEST(SkinEditTest, HintFillsTheEmptyFieldAndCountsAsEmpty) {
  CSkinEdit edit;
  edit.SetPassword(true);
  edit.SetMaxLength(16);
  // The hint is longer than the limit of 16 and is still shown whole, because it is set by the
  // program.
  const QString hint = "Password, 6 to 16 characters";  // longer than the limit
  edit.SetHintText(hint);
  EXPECT_EQ(edit.text(), hint);
  EXPECT_TRUE(edit.IsShowingHint());
  EXPECT_EQ(edit.TypedText(), "");
  EXPECT_EQ(edit.echoMode(), QLineEdit::Normal);  // the hint stays readable

  // Focus-in clears the hint and turns the password echo on. Focus-out on an empty field brings
  // both back.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&edit, &in);
  EXPECT_EQ(edit.text(), "");
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);

  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&edit, &out);
  EXPECT_EQ(edit.text(), hint);
  EXPECT_EQ(edit.echoMode(), QLineEdit::Normal);

  QApplication::sendEvent(&edit, &in);
  Type(edit, "secret");
  // Focus leaves with typed text in the field, so the text and the password echo stay; the hint
  // returns only when the field is empty.
  QApplication::sendEvent(&edit, &out);
  EXPECT_EQ(edit.text(), "secret");
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);

  // ShowHint puts the hint back even though "secret" was typed.
  edit.ShowHint();
  EXPECT_TRUE(edit.IsShowingHint());
}

}  // namespace

namespace {

TEST(SkinEditTest, PasswordIsMaskedWithStars) {
  CSkinEdit edit;
  edit.SetPassword(true);
  edit.setText("abc");
  edit.show();
  // displayText is checked only after the widget is shown and its pending events have run.
  QApplication::processEvents();
  EXPECT_EQ(edit.displayText(), "***");
}

}  // namespace
