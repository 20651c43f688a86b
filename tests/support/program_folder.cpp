/*
 * Gives each test a private program folder and current directory inside a QTemporaryDir. The
 * constructor saves the previous folder and directory and the destructor puts them back. Both
 * reset the cached language and text library so no test sees another's settings.
 */
#include "support/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "config/config.h"
#include "text/language.h"
#include "text/text_library.h"

namespace test_support {

// path_ is read from dir_, which is declared earlier and so is already made; canonicalFilePath
// resolves symlinks in the temporary path.
TempProgramFolder::TempProgramFolder()
    : path_(QFileInfo(dir_.path()).canonicalFilePath()),
      previousCurrent_(QDir::currentPath()),
      previousProgramFolder_(ProgramFolder()) {
  SetProgramFolder(path_);
  QDir::setCurrent(path_);
  ResetLanguageForTests();
  ResetTextLibraryForTests();
}

// Restored in the reverse order of the constructor, then the caches are reset again so they reload
// from the restored folder.
TempProgramFolder::~TempProgramFolder() {
  QDir::setCurrent(previousCurrent_);
  SetProgramFolder(previousProgramFolder_);
  ResetLanguageForTests();
  ResetTextLibraryForTests();
}

void TempProgramFolder::Write(const QString& relative, const QByteArray& bytes) const {
  const QString full = File(relative);
  QDir().mkpath(QFileInfo(full).absolutePath());
  QFile file(full);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

QByteArray TempProgramFolder::Read(const QString& relative) const {
  QFile file(File(relative));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TempProgramFolder::WriteDovalink(int language, int logging) const {
  Write(QStringLiteral("Dovalink.cfg"),
        QStringLiteral("[Setting]\r\nLanguage=%1\r\n[LogFile]\r\nCurrentSet=%2\r\n")
            .arg(language)
            .arg(logging)
            .toUtf8());
  ResetLanguageForTests();
  ResetTextLibraryForTests();
}

bool TempProgramFolder::InstallTextLibrary() const {
  QDir().mkpath(File(QStringLiteral("language")));
  // QFile::copy refuses to overwrite, so a second call answers false.
  const bool copied = QFile::copy(QStringLiteral(TORVANE_PROGRAM_DIR "/language/en_text.cbf"),
                                  File(QStringLiteral("language/en_text.cbf")));
  ResetTextLibraryForTests();
  return copied;
}

}  // namespace test_support
