#pragma once
// Shared by the fuzz targets: a private program folder for the whole run, and writing one
// input to a file there.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Makes a temporary folder (removed at exit) the program folder; idempotent. The current
// directory is left alone so that corpus paths given relative still work.
const QString& ProgramFolder();

// Writes bytes to ProgramFolder()/relative, making folders as needed; false on failure.
bool WriteFile(const QString& relative, const QByteArray& bytes);

inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Aborts with a message, so libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* what, const QString& detail = QString());

}  // namespace fuzz
