/*
 * Checks how the language index stored in the program folder's configuration picks the language's
 * code, code page, font face, library file prefix and UI fonts. Each test builds a
 * TempProgramFolder, writes the setting, then reads it through Language(). Language() keeps the
 * value it first read until ReloadLanguage() is called. The narrow conversions follow the chosen
 * code page, while the UTF-8 conversions do not depend on it.
 */
#include "text/language.h"

#include <gtest/gtest.h>

#include "support/program_folder.h"

namespace {

using test_support::TempProgramFolder;

// Each case gives the values expected for one index. Indexes 18, -1 and 25 lie outside the table:
// they get the English values, while the index itself is kept as written.
TEST(Language, SettingsFollowTheConfiguredIndex) {
  struct Case {
    int index;
    const char* code;
    unsigned codePage;
    const char* font;
    const char* prefix;
  } cases[] = {
      {0, "EN", 0, "Arial", "en_"},          {1, "PT", 1252, "Arial", "pt_"},
      {3, "HK", 950, "MingLiU-ExtB", "hk_"}, {5, "JP", 932, "MS Mincho", "jp_"},
      {8, "CN", 936, "KaiTi", "cn_"},        {9, "KR", 949, "Malgun Gothic", "kr_"},
      {15, "TH", 874, "Leelawadee", "th_"},  {16, "HE", 1255, "Miriam", "he_"},
      {17, "AR", 1256, "Arial", "ar_"},      {2, "HU", 28592, "Arial", "hu_"},
      {18, "EN", 0, "Arial", "en_"},         {-1, "EN", 0, "Arial", "en_"},
      {25, "EN", 0, "Arial", "en_"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh folder, and the setting is written before Language() is first called
    // for it.
    TempProgramFolder folder;
    folder.WriteDovalink(c.index, 0);
    const LanguageInfo& info = Language();
    EXPECT_EQ(info.index, c.index);  // kept even outside the table
    EXPECT_EQ(info.code, QString::fromLatin1(c.code)) << c.index;
    EXPECT_EQ(info.codePage, c.codePage) << c.index;
    EXPECT_EQ(info.fontFace, QString::fromLatin1(c.font)) << c.index;
    EXPECT_EQ(info.prefix, c.prefix) << c.index;
    // Every UI font height is built from the language's face at weight 400, so a language change
    // also changes all UI fonts.
    for (int height : kUiFontHeights) {
      const UiFontDescription font = UiFontFor(height);
      EXPECT_EQ(font.face, info.fontFace);
      EXPECT_EQ(font.height, height);
      EXPECT_EQ(font.weight, 400);
    }
  }
}

TEST(Language, MissingConfigurationIsEnglish) {
  TempProgramFolder folder;
  // With no configuration file the result is index 0, the same as an explicit index 0.
  EXPECT_EQ(Language().index, 0);
  EXPECT_EQ(Language().code, QStringLiteral("EN"));
}

TEST(Language, ReadOnceAndKeptForTheRun) {
  TempProgramFolder folder;
  folder.WriteDovalink(4, 0);
  // Index 4 is set before the first call, so this first read fixes the value for the run.
  EXPECT_EQ(Language().codePage, 1251u);
  folder.Write(QStringLiteral("Dovalink.cfg"), "[Setting]\nLanguage=8\n");
  EXPECT_EQ(Language().codePage, 1251u);  // a change takes effect at the next start
  // ReloadLanguage rereads the file and returns the new value, which matches index 8's code page
  // in the table above.
  EXPECT_EQ(ReloadLanguage().codePage, 936u);
}

TEST(Language, ConversionsUseTheLanguageCodePage) {
  TempProgramFolder folder;
  folder.WriteDovalink(4, 0);
  const QString russian = QStringLiteral("Привет");
  // The expected narrow bytes are the ones index 4's code page gives; the two UTF-8 checks below
  // go through Qt instead and need no code page.
  EXPECT_EQ(NarrowFromWide(russian), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(WideFromNarrow("\xCF\xF0\xE8\xE2\xE5\xF2"), russian);
  EXPECT_EQ(Utf8FromWide(russian), russian.toUtf8().toStdString());
  EXPECT_EQ(WideFromUtf8(russian.toUtf8().toStdString()), russian);
}

}  // namespace
