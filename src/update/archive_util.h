#pragma once
// Small pieces shared by the two extractors: zip time fields, file writing, path forms.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace archive_util {

// DOS date and time fields as minizip reports them (month from 0), read as local time.
// An impossible date (all zero) gives 1980-01-01 00:00 local.
QDateTime DosTimeToUtc(unsigned year, unsigned month0, unsigned day, unsigned hour,
                       unsigned minute, unsigned second);

// The "UT" extended-timestamp block of an extra field: flag bit 0 modification, bit 1 access,
// bit 2 creation (Unix seconds). A time is present only when the block holds its bytes.
struct ExtendedTimes {
  uint8_t flags = 0;
  std::optional<QDateTime> modification;
  std::optional<QDateTime> access;
  std::optional<QDateTime> creation;
};
ExtendedTimes ParseExtendedTimestamp(const QByteArray& extraField);

bool WriteAll(int fd, const char* data, size_t size);
void SetFileTimes(int fd, const QDateTime& access, const QDateTime& modification);

// NativePath for the many files of one extraction. platform::NativePath lists a folder for
// every name that does not exist yet, which makes a folder of thousands of new files
// quadratic; this keeps each folder's resolution and a case-insensitive listing for the run
// of one archive. Answers as NativePath does while only the extraction writes the folders.
class NativePathCache {
 public:
  // With `found`, also what lstat says of the answer there (st_mode 0: nothing is there yet),
  // so the caller need not ask the card again.
  QString Resolve(const QString& windowsPath, struct stat* found = nullptr);
  void Clear();

 private:
  struct Listing {
    bool loaded = false;
    QHash<QString, QString> byFoldedName;  // case-folded name -> name on disk
  };
  QHash<QString, QString> folders_;    // Windows-form folder -> native folder
  QHash<QString, Listing> listings_;   // native folder -> listing
};

}  // namespace archive_util
