// The client in the shipped languages: every text of every library has its glyphs in that
// language's user-interface font (no boxes), and the sign-in, password, registration and main
// windows are rendered in every language into build/screenshots/lang_<code>_<window>.png for a look
// at cut or overlapping texts.
#include <QFile>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_folder.h"
#include "text/language.h"
#include "text/text_library.h"
#include "text/text_library_writer.h"
#include "ui/controls/clr_button.h"
#include "ui/fonts.h"
#include "ui/forget_dlg.h"
#include "ui/layout_direction.h"
#include "ui/login_dlg.h"
#include "ui/main_window.h"
#include "ui/register_dlg.h"
#include "ui/screenshot.h"
#include "ui/verification_dlg.h"

namespace {

using test_support::TempProgramFolder;

// Reads the source text list for one language prefix from the source tree. If the file fails to
// open or parse, it records a non-fatal failure and returns whatever was parsed, which may be
// nothing, so the caller's loop simply checks fewer entries.
std::vector<TextSourceEntry> Source(const std::string& prefix) {
  QFile file(QStringLiteral(TORVANE_SOURCE_DIR "/language/") + QString::fromStdString(prefix) +
             QStringLiteral("text.txt"));
  std::vector<TextSourceEntry> entries;
  QString error;
  if (!file.open(QIODevice::ReadOnly) || !ParseTextSource(file.readAll(), &entries, &error))
    ADD_FAILURE() << "cannot read " << prefix << "text.txt " << error.toStdString();
  return entries;
}

// Puts the compiled library of `index` into the temporary program folder and selects it.
bool UseLanguage(const TempProgramFolder& folder, int index) {
  const QString name = QString::fromStdString(LanguageTable()[index].prefix) + "text.cbf";
  QFile compiled(QStringLiteral(TORVANE_PROGRAM_DIR "/language/") + name);
  // This fails when the compiled library has not been built, and the caller turns that into a
  // message naming the build target.
  if (!compiled.open(QIODevice::ReadOnly)) return false;
  folder.Write(QStringLiteral("language/") + name, compiled.readAll());
  // The language is selected in the folder first, and the fonts and layout direction are then made
  // from Language().
  folder.WriteDovalink(index, 0);
  CreateUiFonts(Language());
  ui::ApplyLanguageDirection(Language());  // Hebrew and Arabic windows run right to left
  return true;
}

// Lays out the text with the font, so Qt's font substitution applies. It reports true if any
// shaped glyph has index 0, which is the font's missing-glyph slot.
bool HasMissingGlyph(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  // No line width is set; createLine returns an invalid line once all the text is placed, which
  // ends the loop.
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) return true;
    }
  }
  return false;
}

// Characters of `text` that the font, with its substitutions, draws as the missing glyph.
QString MissingGlyphs(const QString& text, const QFont& font) {
  QString plain = text;
  // Line breaks and tabs become spaces so they are not judged as characters the font lacks.
  plain.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
  // The whole text is laid out once, and the costly check of one layout per character runs only
  // when that finds a gap.
  if (!HasMissingGlyph(plain, font)) return {};
  QString missing;
  for (const QChar c : plain) {
    // Each distinct character that is not a space is laid out alone. A QChar is one UTF-16 unit,
    // so a character outside the basic plane is tested as two halves.
    if (!c.isSpace() && !missing.contains(c) && HasMissingGlyph(QString(c), font)) missing += c;
  }
  // When the whole text misses a glyph but no single unit does, for example a pair that fails only
  // together, the result is "?" so it is still non-empty.
  return missing.isEmpty() ? QStringLiteral("?") : missing;
}

TEST(LanguageScreens, EveryTextHasItsGlyphsInTheLanguageFont) {
  {
    TempProgramFolder folder;
    CreateUiFonts(Language());
    // The check itself sees a character that no installed font draws.
    EXPECT_FALSE(MissingGlyphs(QString::fromUcs4(U"a\U0010FFFDb"), UiFont16()).isEmpty());
    EXPECT_TRUE(MissingGlyphs(QStringLiteral("Torvane"), UiFont16()).isEmpty());
  }
  for (int index = 0; index < kLanguageCount; ++index) {
    const std::string prefix = LanguageTable()[index].prefix;
    TempProgramFolder folder;
    folder.WriteDovalink(index, 0);
    CreateUiFonts(Language());
    // Both the 16 and 24 sizes are checked against every entry of the language's source file.
    for (const QFont* font : {&UiFont16(), &UiFont24()}) {
      int reported = 0;
      for (const TextSourceEntry& entry : Source(prefix)) {
        const QString missing = MissingGlyphs(entry.text, *font);
        if (missing.isEmpty()) continue;
        ADD_FAILURE() << prefix << "text.txt line " << entry.line << ": no glyph for \""
                      << missing.toStdString() << "\" in " << font->family().toStdString()
                      << " (" << QFontInfo(*font).family().toStdString() << ")";
        if (++reported == 5) break;  // one broken font would otherwise flood the output
      }
    }
  }
}

TEST(LanguageScreens, RendersTheWindowsInEveryLanguage) {
  for (int index = 0; index < kLanguageCount; ++index) {
    // The lower-case language code becomes part of each screenshot file name, as in
    // lang_<code>_login.
    const QString code = QString::fromLatin1(LanguageTable()[index].code).toLower();
    SCOPED_TRACE(code.toStdString());
    TempProgramFolder folder;
    ASSERT_TRUE(UseLanguage(folder, index)) << "build the language_files target";

    {
      CLoginDlg login;
      // The button's text matching the key's text shows the windows read the copied library.
      EXPECT_EQ(login.LoginButton()->text(), Tx("FF0100000004"));
      EXPECT_FALSE(SaveScreenshot(&login, "lang_" + code + "_login").isEmpty());
    }
    {
      CRegisterDlg registration;
      EXPECT_FALSE(SaveScreenshot(&registration, "lang_" + code + "_register").isEmpty());
    }
    {
      CForgetDlg forget;
      EXPECT_FALSE(SaveScreenshot(&forget, "lang_" + code + "_forget").isEmpty());
      // The dialog is shot again on its second step.
      forget.ShowStep(1);
      EXPECT_FALSE(SaveScreenshot(&forget, "lang_" + code + "_forget_code").isEmpty());
    }
    {
      CSubmitVerificationDlg verification;
      verification.SetLoginName(QStringLiteral("mechanic42"));
      EXPECT_FALSE(SaveScreenshot(&verification, "lang_" + code + "_verify").isEmpty());
    }
    {
      CDovalinkDlg main;
      main.RunFirstScan();
      // The tabs below exist only after the first scan has made the pages, so the language stops
      // here if they were not made.
      ASSERT_TRUE(main.PagesCreated());
      EXPECT_FALSE(SaveScreenshot(&main, "lang_" + code + "_main").isEmpty());
      main.SelectTab(1);
      EXPECT_FALSE(SaveScreenshot(&main, "lang_" + code + "_userinfo").isEmpty());
      main.SelectTab(2);
      EXPECT_FALSE(SaveScreenshot(&main, "lang_" + code + "_feedback").isEmpty());
      main.SelectTab(3);
      EXPECT_FALSE(SaveScreenshot(&main, "lang_" + code + "_print").isEmpty());
      main.SelectTab(0);
      main.ShowInstalledSubTab();
      EXPECT_FALSE(SaveScreenshot(&main, "lang_" + code + "_installed").isEmpty());
      // Called after every screenshot, just before the block ends and destroys the window.
      main.WaitForCardRead();
    }
  }
}

}  // namespace
