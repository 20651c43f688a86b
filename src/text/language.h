#pragma once
// Process-wide language settings, read from Dovalink.cfg at first use and kept for the run.
#include <QString>
#include <string>

struct LanguageInfo {
  QString code = "EN";
  unsigned codePage = 0;
  int index = 0;
  QString fontFace = "Arial";
  std::string prefix = "en_";  // text-library file prefix
};

struct LanguageRow {
  const char* code;
  unsigned codePage;
  const char* fontFace;  // nullptr keeps "Arial"
  const char* prefix;
};
// Rows 0..17 of the language table.
const LanguageRow* LanguageTable();
constexpr int kLanguageCount = 18;
LanguageInfo LanguageForIndex(int index);
// Hebrew and Arabic are written from right to left: the windows and printouts are mirrored.
bool IsRightToLeft(const LanguageInfo& language);
// Under a right-to-left language a value set into a line keeps its own direction, so that a
// telephone number or a Latin address is not turned around: it is wrapped in first-strong
// isolate marks (invisible). Other languages get the value unchanged.
QString KeepOwnDirection(const QString& value);
// "label : value", the value kept in its own direction.
QString LabelledValue(const QString& label, const QString& value);

const LanguageInfo& Language();
// Language() after reading Dovalink.cfg again; start-up calls it once per session.
const LanguageInfo& ReloadLanguage();
void ResetLanguageForTests();  // next Language() reads the configuration again

// Wide <-> narrow in the current language's code page; wide <-> UTF-8.
std::string NarrowFromWide(const QString& text);
QString WideFromNarrow(const std::string& text);
// Narrow text on the card (report files, version and link files, friend.txt) is in the code
// page the tool writes: the language's, and Windows-1252 under code page 0 (English), whatever
// the machine's locale. Files in the program folder keep NarrowFromWide's encoding.
unsigned CardCodePage();
std::string CardNarrowFromWide(const QString& text);
QString WideFromCardNarrow(const std::string& text);
std::string Utf8FromWide(const QString& text);
QString WideFromUtf8(const std::string& text);

// The four user-interface fonts, as data: the desktop client makes the real fonts from them.
// All share the language's face, weight 400, no italic, underline or strike-out; only the
// cell height differs.
struct UiFontDescription {
  QString face;
  int height = 16;
  int weight = 400;
};
constexpr int kUiFontHeights[4] = {16, 20, 24, 32};
UiFontDescription UiFontFor(int height);  // face from Language()
