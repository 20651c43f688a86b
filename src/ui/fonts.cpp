/*
 * Builds the four interface fonts and the font substitution table. CreateUiFonts first installs
 * the substitutions, then sizes the language's face, or Arial when it has none, to cell heights of
 * 16, 20, 24 and 32 pixels and stores them in a shared optional array. The UiFont accessors read
 * that array by index and create it from Language() on first use if CreateUiFonts has not run.
 */
#include "ui/fonts.h"

#include <QFontMetrics>
#include <QStringList>

#include <array>
#include <cmath>
#include <optional>

namespace {

// Families that cover every script of the eighteen languages, tried after the face itself.
const QStringList& CommonFallbacks() {
  static const QStringList families = {
      "Noto Sans",       "DejaVu Sans",      "Noto Sans CJK SC", "Noto Sans CJK TC",
      "Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans Thai",   "Noto Sans Hebrew",
      "Noto Sans Arabic", "Waree",            "Miriam CLM",
  };
  return families;
}

std::optional<std::array<QFont, 4>>& Fonts() {
  static std::optional<std::array<QFont, 4>> fonts;
  return fonts;
}

const QFont& Font(int index) {
  // Creates the fonts on first use; indexes 0 to 3 follow the order in CreateUiFonts.
  if (!Fonts()) CreateUiFonts(Language());
  return (*Fonts())[index];
}

}  // namespace

void InstallFontSubstitutions() {
  struct Face {
    const char* windowsFace;
    QStringList preferred;
  };
  const Face faces[] = {
      {"Arial", {"Liberation Sans", "Noto Sans", "DejaVu Sans"}},
      {"KaiTi", {"AR PL UKai CN", "Noto Serif CJK SC", "Noto Sans CJK SC"}},
      {"MS Mincho", {"Noto Serif CJK JP", "Noto Sans CJK JP"}},
      {"Malgun Gothic", {"Noto Sans CJK KR"}},
      {"Leelawadee", {"Noto Sans Thai", "Waree", "Loma", "Garuda"}},
      {"Miriam", {"Miriam CLM", "Noto Sans Hebrew", "Nachlieli CLM"}},
      {"MingLiU-ExtB", {"Noto Serif CJK TC", "Noto Sans CJK TC", "Noto Sans CJK HK"}},
  };
  for (const Face& face : faces) {
    const QString name = QString::fromLatin1(face.windowsFace);
    // Each face's own preferred families come first, then any common fallback not already listed.
    QStringList list = face.preferred;
    for (const QString& family : CommonFallbacks()) {
      if (!list.contains(family)) list.append(family);
    }
    // Removed first, so calling this again replaces the list rather than extending it.
    QFont::removeSubstitutions(name);
    QFont::insertSubstitutions(name, list);
  }
}

QFont MakeCellHeightFont(const QString& face, int cellHeight) {
  QFont font(face);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
  // The height is the cell height (ascent + descent), not the em size: measure once and scale.
  font.setPixelSize(cellHeight);
  const int measured = QFontMetrics(font).height();
  if (measured > 0 && measured != cellHeight) {
    // Example: a 16-pixel request measuring 19 pixels becomes round(16 * 16 / 19) = 13 pixels; a
    // result of 0 is raised to 1.
    const int scaled = static_cast<int>(std::lround(double(cellHeight) * cellHeight / measured));
    font.setPixelSize(scaled > 0 ? scaled : 1);
  }
  return font;
}

void CreateUiFonts(const LanguageInfo& language) {
  InstallFontSubstitutions();
  // An empty face falls back to Arial, which the substitutions above map to installed families.
  const QString face = language.fontFace.isEmpty() ? QStringLiteral("Arial") : language.fontFace;
  Fonts() = std::array<QFont, 4>{MakeCellHeightFont(face, 16), MakeCellHeightFont(face, 20),
                                 MakeCellHeightFont(face, 24), MakeCellHeightFont(face, 32)};
}

const QFont& UiFont16() { return Font(0); }
const QFont& UiFont20() { return Font(1); }
const QFont& UiFont24() { return Font(2); }
const QFont& UiFont32() { return Font(3); }
