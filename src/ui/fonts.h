#pragma once
// The four user-interface fonts, made once at start-up from the language's font face. Every
// window and control draws its texts in one of these.
#include <QFont>

#include "text/language.h"

// Makes the fonts from the language's face (and installs the face substitutions). Start-up
// calls it once; calling it again replaces the fonts (tests).
void CreateUiFonts(const LanguageInfo& language);

// Without CreateUiFonts the fonts are made from Language() at first use.
const QFont& UiFont16();
const QFont& UiFont20();
const QFont& UiFont24();
const QFont& UiFont32();

// The Windows faces of the language table mapped to the families installed here, so that no
// text of any language draws as empty boxes. Safe to call more than once.
void InstallFontSubstitutions();

// A font of the face whose cell (ascent + descent) is `cellHeight` pixels, as the four fonts are.
QFont MakeCellHeightFont(const QString& face, int cellHeight);
