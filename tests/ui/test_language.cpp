/*
 * Sets up the language a UI test runs in, chosen by the TORVANE_TEST_LANGUAGE environment
 * variable. UseTestLanguage copies the English and the chosen compiled text libraries into the
 * test's program folder and writes the index into its config file. It then resets the cached
 * language and text library and rebuilds the fonts and layout direction from Language().
 */
#include "ui/test_language.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "text/language.h"
#include "text/text_library.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"

namespace ui_test {

int TestLanguageIndex() {
  bool ok = false;
  const int index = qEnvironmentVariableIntValue("TORVANE_TEST_LANGUAGE", &ok);
  // Unset, non-numeric or out-of-range values fall back to 0. A value equal to kLanguageCount, for
  // example, gives 0.
  return ok && index >= 0 && index < kLanguageCount ? index : 0;
}

void UseTestLanguage(const QString& programFolder) {
  const int index = TestLanguageIndex();
  QDir().mkpath(programFolder + "/language");
  // When both prefixes name the same file, the exists check below skips the second copy.
  for (const std::string& prefix : {std::string("en_"), std::string(LanguageTable()[index].prefix)}) {
    const QString name = QString::fromStdString(prefix) + "text.cbf";
    const QString source = QStringLiteral(TORVANE_PROGRAM_DIR "/language/") + name;
    const QString target = programFolder + "/language/" + name;
    ASSERT_TRUE(QFile::exists(source)) << "build the language_files target first";
    // A library already in the program folder is kept as it is, not overwritten.
    if (!QFile::exists(target)) {
      ASSERT_TRUE(QFile::copy(source, target));
    }
  }
  ASSERT_TRUE(platform::WritePrivateProfileString("Setting", "Language", QString::number(index),
                                                  programFolder + "/Dovalink.cfg"));
  // The resets come after the config write, so the fonts and direction below follow the language
  // just stored.
  ResetLanguageForTests();
  ResetTextLibraryForTests();
  CreateUiFonts(Language());
  ui::ApplyLanguageDirection(Language());
}

}  // namespace ui_test
