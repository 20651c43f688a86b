/*
 * Makes the interface fonts from the first language and checks each of the four sizes for its line
 * height and plain style. Then, for each sampled language index, it checks that the resolved
 * 20-pixel font holds one character of that language.
 */
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "text/language.h"
#include "ui/fonts.h"

namespace {

TEST(FontsTest, FourFontsHaveTheirCellHeights) {
  CreateUiFonts(LanguageForIndex(0));
  const std::pair<const QFont*, int> fonts[] = {
      {&UiFont16(), 16}, {&UiFont20(), 20}, {&UiFont24(), 24}, {&UiFont32(), 32}};
  for (const auto& [font, height] : fonts) {
    // The height may differ by one pixel either way, and the streamed size names the font that
    // failed.
    EXPECT_NEAR(QFontMetrics(*font).height(), height, 1) << height;
    EXPECT_EQ(font->weight(), QFont::Normal);
    EXPECT_FALSE(font->italic());
    EXPECT_FALSE(font->underline());
  }
}

// Every language's face resolves to an installed family that has the language's letters.
TEST(FontsTest, EveryLanguageDrawsItsOwnScript) {
  struct Case {
    int index;
    char32_t letter;
  };
  const Case cases[] = {
      {0, U'A'},      {3, U'\u4E2D'}, {4, U'\u0416'}, {5, U'\u3042'}, {8, U'\u4E2D'},
      {9, U'\uD55C'}, {15, U'\u0E01'}, {16, U'\u05D0'}, {17, U'\u0639'}, {2, U'\u0151'},
  };
  for (const Case& c : cases) {
    const LanguageInfo language = LanguageForIndex(c.index);
    CreateUiFonts(language);
    const QFont& font = UiFont20();
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(c.letter))
        << language.fontFace.toStdString() << " resolved to "
        << QFontInfo(font).family().toStdString() << " for language " << c.index;
  }
  // CreateUiFonts replaces the shared fonts, so the first language is made again here and later
  // tests do not inherit the last sampled one.
  CreateUiFonts(LanguageForIndex(0));
}

}  // namespace
