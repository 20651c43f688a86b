#pragma once
// A temporary program folder for one test: made the program folder and the current
// directory, language and text-library state reset; all put back on destruction.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace test_support {

class TempProgramFolder {
 public:
  TempProgramFolder();
  ~TempProgramFolder();
  TempProgramFolder(const TempProgramFolder&) = delete;
  TempProgramFolder& operator=(const TempProgramFolder&) = delete;

  const QString& Path() const { return path_; }
  QString File(const QString& relative) const { return path_ + QLatin1Char('/') + relative; }
  // Writes `bytes` to `relative` (folders made as needed).
  void Write(const QString& relative, const QByteArray& bytes) const;
  QByteArray Read(const QString& relative) const;
  // Dovalink.cfg with [Setting] Language and [LogFile] CurrentSet; resets the language.
  void WriteDovalink(int language, int logging) const;
  // The built English text library in language/, so that texts are real; false when the
  // language_files target is not built.
  bool InstallTextLibrary() const;

 private:
  QTemporaryDir dir_;
  QString path_;
  QString previousCurrent_;
  QString previousProgramFolder_;
};

}  // namespace test_support
