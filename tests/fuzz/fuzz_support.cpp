/*
 * Gives every fuzz target one temporary program folder for the whole run, made on the first call
 * through function-local statics and set as the program folder with a language subfolder.
 * WriteFile puts input bytes under it, and Fail aborts so the input is kept.
 */
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "config/config.h"

namespace fuzz {

const QString& ProgramFolder() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/torvane-fuzz-XXXXXX"));
  static const QString path = [] {
    // Fail does not return, so an invalid folder is never handed out.
    if (!dir.isValid()) Fail("cannot make a temporary folder");
    const QString p = dir.path();
    SetProgramFolder(p);
    QDir(p).mkpath(QStringLiteral("language"));
    return p;
  }();
  return path;
}

bool WriteFile(const QString& relative, const QByteArray& bytes) {
  const QString full = ProgramFolder() + QLatin1Char('/') + relative;
  QDir().mkpath(QFileInfo(full).path());
  QFile file(full);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write counts as failure, so a target never reads a truncated input.
  return file.write(bytes) == bytes.size();
}

void Fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.toLocal8Bit().constData());
  std::abort();
}

}  // namespace fuzz
