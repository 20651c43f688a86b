#pragma once
// The window tests run in English; ctest runs the page tests, the mirrored-control checks and the
// screenshots once more in the language TORVANE_TEST_LANGUAGE names (17, Arabic: right to left).
#include <QString>

namespace ui_test {

int TestLanguageIndex();  // 0 unless the environment names another language

// Makes the test language the program folder's: its compiled text library (English beside it,
// for texts the language lacks) in language/, Dovalink.cfg [Setting] Language, the fonts and
// the layout direction. programFolder is the test's program folder (native path).
void UseTestLanguage(const QString& programFolder);

}  // namespace ui_test
