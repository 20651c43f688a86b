/*
 * Helpers shared by the extractors: zip time conversion, complete writes and time setting on card
 * descriptors, and NativePathCache, which maps Windows-form paths to the spelling found on the
 * card. The cache remembers each folder's native resolution and, once a folder has been listed, a
 * case-folded index of its names. It adds the names it hands out, so later files of the same
 * folder are answered without listing again.
 */
#include "update/archive_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/card_io.h"
#include "platform/paths.h"

namespace archive_util {

QDateTime DosTimeToUtc(unsigned year, unsigned month0, unsigned day, unsigned hour,
                       unsigned minute, unsigned second) {
  QDate date(static_cast<int>(year), static_cast<int>(month0) + 1, static_cast<int>(day));
  // An impossible date, such as all-zero fields (month 1, day 0), falls back to 1980-01-01; the
  // local result is then converted to UTC.
  if (!date.isValid()) date = QDate(1980, 1, 1);
  QTime time(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
  if (!time.isValid()) time = QTime(0, 0);
  return QDateTime(date, time).toUTC();
}

// Walks blocks of a little-endian 2-byte id and 2-byte size and stops at one that overruns the
// field. Only the first 0x5455 block is read: bytes 55 54 05 00 01 followed by four time bytes
// give flags 1 and a modification time only.
ExtendedTimes ParseExtendedTimestamp(const QByteArray& extra) {
  ExtendedTimes times;
  const auto byte = [&](int at) { return static_cast<uint32_t>(static_cast<uint8_t>(extra[at])); };
  int pos = 0;
  while (pos + 4 <= extra.size()) {
    const uint32_t id = byte(pos) | (byte(pos + 1) << 8);
    const int size = static_cast<int>(byte(pos + 2) | (byte(pos + 3) << 8));
    const int data = pos + 4;
    if (data + size > extra.size()) break;
    if (id == 0x5455 && size >= 1) {
      times.flags = static_cast<uint8_t>(byte(data));
      int at = data + 1;
      std::optional<QDateTime>* fields[] = {&times.modification, &times.access, &times.creation};
      for (int bit = 0; bit < 3; ++bit) {
        if (!(times.flags & (1 << bit))) continue;
        // A flag whose four bytes are missing ends the reading, so that time and any later ones
        // stay empty.
        if (at + 4 > data + size) break;
        // Read as signed, so values above 0x7FFFFFFF fall before 1970.
        const int32_t seconds = static_cast<int32_t>(byte(at) | (byte(at + 1) << 8) |
                                                     (byte(at + 2) << 16) | (byte(at + 3) << 24));
        *fields[bit] = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        at += 4;
      }
      break;
    }
    pos = data + size;
  }
  return times;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = platform::Card().Write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes would repeat forever, so it counts as failure, while interrupted
    // writes are retried.
    if (written == 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void SetFileTimes(int fd, const QDateTime& access, const QDateTime& modification) {
  struct timespec times[2] = {};
  const QDateTime* values[2] = {&access, &modification};
  for (int i = 0; i < 2; ++i) {
    if (values[i]->isValid()) {
      times[i].tv_sec = static_cast<time_t>(values[i]->toSecsSinceEpoch());
      times[i].tv_nsec = 0;
    } else {
      // An invalid time leaves that time of the file unchanged.
      times[i].tv_nsec = UTIME_OMIT;
    }
  }
  futimens(fd, times);
}

QString NativePathCache::Resolve(const QString& windowsPath, struct stat* found) {
  struct stat ignored {};
  struct stat& st = found ? *found : ignored;
  st = {};
  const auto looked = [&](const QString& path) {
    if (found && lstat(QFile::encodeName(path).constData(), found) != 0) *found = {};
    return path;
  };
  const int cut = qMax(windowsPath.lastIndexOf(QLatin1Char('\\')),
                       windowsPath.lastIndexOf(QLatin1Char('/')));
  const QString name = windowsPath.mid(cut + 1);
  // A path without a folder part, or ending in a separator, "." or "..", goes to NativePath
  // uncached.
  if (cut < 0 || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
    return looked(platform::NativePath(windowsPath));
  }
  const QString windowsFolder = windowsPath.left(cut + 1);
  auto folder = folders_.find(windowsFolder);
  if (folder == folders_.end()) {
    folder = folders_.insert(windowsFolder, platform::NativePath(windowsFolder));
  }
  QString nativeFolder = *folder;
  if (nativeFolder.isEmpty()) return {};
  while (nativeFolder.size() > 1 && nativeFolder.endsWith(QLatin1Char('/'))) nativeFolder.chop(1);
  const QString exact = nativeFolder == QLatin1String("/") ? nativeFolder + name
                                                           : nativeFolder + QLatin1Char('/') + name;
  Listing& listing = listings_[nativeFolder];
  const QString folded = name.toCaseFolded();
  // Once the folder is listed, a name it does not hold is not there: the card need not be
  // asked about each new file of a folder of thousands.
  if (listing.loaded && !listing.byFoldedName.contains(folded)) {
    // Recorded so a second request for this name reaches the lstat below.
    listing.byFoldedName.insert(folded, name);
    return exact;
  }
  if (lstat(QFile::encodeName(exact).constData(), &st) == 0) return exact;
  st = {};

  // Each folder is listed at most once per run; a folder that cannot be opened counts as listed
  // and empty.
  if (!listing.loaded) {
    listing.loaded = true;
    if (DIR* dir = opendir(QFile::encodeName(nativeFolder).constData())) {
      while (const dirent* entry = readdir(dir)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        if (entryName == QLatin1String(".") || entryName == QLatin1String("..")) continue;
        // Several names equal without regard to case: the first in byte order, as NativePath.
        QString& kept = listing.byFoldedName[entryName.toCaseFolded()];
        if (kept.isEmpty() || entryName < kept) kept = entryName;
      }
      closedir(dir);
    }
  }
  const auto match = listing.byFoldedName.constFind(folded);
  if (match != listing.byFoldedName.constEnd()) {
    // A name present under another case resolves to the spelling already on disk.
    return looked(nativeFolder == QLatin1String("/") ? nativeFolder + *match
                                                     : nativeFolder + QLatin1Char('/') + *match);
  }
  // The caller is about to create it under this spelling.
  listing.byFoldedName.insert(folded, name);
  return exact;
}

// Forgets every folder and listing, so the next Resolve asks the card again.
void NativePathCache::Clear() {
  folders_.clear();
  listings_.clear();
}

}  // namespace archive_util
