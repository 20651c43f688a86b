#pragma once
// Real zip archives for the tests: written with the zip functions of the minizip inside QuaZip
// (any name, attributes, extra fields, traditional encryption), or with Info-ZIP's `zip`.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace test_zip {

struct Entry {
  QByteArray name;  // stored as given: separators, "..", drive letters and all
  QByteArray data;
  bool folder = false;       // a directory entry (no data)
  bool encrypted = false;    // with the password given to WriteZip
  bool stored = false;       // no compression
  uint32_t versionMadeBy = 0;           // host in the high byte: 0 FAT, 3 Unix
  uint32_t externalAttributes = 0xFFFFFFFF;  // default: 0x20 for files, 0x10 for folders
  QDateTime time = QDateTime(QDate(2021, 3, 14), QTime(15, 9, 26));  // local time
  QByteArray extraLocal;
  QByteArray extraCentral;
};

// A file entry, a folder entry ("EPB/" style), and an encrypted file entry.
Entry File(const QByteArray& name, const QByteArray& data);
Entry Folder(const QByteArray& name);
Entry Secret(const QByteArray& name, const QByteArray& data);
// A Unix-made entry with the given mode (e.g. 0100644, 040755, 0120777).
Entry Unix(const QByteArray& name, const QByteArray& data, uint32_t mode);
// An extended-timestamp ("UT") extra block with the given Unix times (0 = absent).
QByteArray ExtendedTimestamp(int64_t modification, int64_t access = 0, int64_t creation = 0);

// Writes the archive to a native path; false on any error.
bool WriteZip(const QString& nativePath, const std::vector<Entry>& entries,
              const QByteArray& password = QByteArray());

// Runs a program (zip, unzip, ...) in a folder; the exit code, or -1 when it cannot run.
int Run(const QString& program, const QStringList& arguments, const QString& workFolder);

// Byte offset of the first occurrence of needle in the file, or -1.
int64_t FindInFile(const QString& nativePath, const QByteArray& needle);
// Overwrites bytes at an offset.
bool PatchFile(const QString& nativePath, int64_t offset, const QByteArray& bytes);
// Creates a native file with the content, making folders as needed.
bool WriteFile(const QString& nativePath, const QByteArray& content);
QByteArray ReadFile(const QString& nativePath);

}  // namespace test_zip
