/*
 * Reads an update archive through minizip over an ArchiveInput and writes its entries to the card.
 * Open leaves minizip's cursor on entry 0. GetEntry and ExtractEntry move that cursor with MoveTo,
 * which restarts from the first entry when asked to go back, and read the entry's central header
 * into a one-entry cache that both share. ExtractEntry makes folders itself and hands files to
 * WriteFileEntry, which creates the output, inflates into it in 16 KiB blocks, sets its times and
 * read-only state and reports it to the write barrier. The free functions wrap a reader in an
 * ArchiveHandle and refuse handles of another kind.
 */
#include "update/archive_reader.h"

#include <quazip/unzip.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "platform/card_io.h"
#include "platform/path_forms.h"
#include "platform/paths.h"
#include "update/archive_util.h"
#include "update/write_barrier.h"

namespace {

// Bytes asked of unzReadCurrentFile per call; buffer_ is allocated at this size once and reused
// for every entry.
constexpr int kBlockSize = 16384;

unzFile Zip(void* zip) { return static_cast<unzFile>(zip); }

}  // namespace

// Repeats until no rule applies, since removing one prefix can expose another. For example
// "C:\a\..\..\b" loses "C:", then "\", then "a\..\" up to the first climb, which leaves "..\b";
// the leading "..\" then goes, ending as "b".
QString CleanEntryName(const QString& input) {
  static const char* const kClimbs[] = {"\\..\\", "\\../", "/../", "/..\\"};
  QString name = input;
  for (;;) {
    // Any character followed by a colon counts as a drive prefix.
    if (name.size() >= 2 && name[1] == QLatin1Char(':')) {
      name.remove(0, 2);
      continue;
    }
    if (!name.isEmpty() && (name[0] == QLatin1Char('\\') || name[0] == QLatin1Char('/'))) {
      name.remove(0, 1);
      continue;
    }
    bool cut = false;
    for (const char* climb : kClimbs) {
      const int at = name.indexOf(QLatin1String(climb));
      if (at >= 0) {
        // Drops everything before the climb as well as the four characters of the climb itself.
        name.remove(0, at + 4);
        cut = true;
        break;
      }
    }
    if (cut) continue;
    // What the cut leaves of "a/../../b" still starts by climbing.
    if (name == QLatin1String("..")) {
      name.clear();
      continue;
    }
    if (name.startsWith(QLatin1String("..\\")) || name.startsWith(QLatin1String("../"))) {
      name.remove(0, 3);
      continue;
    }
    break;
  }
  // A trailing climb has no separator after it, so the loop above leaves it; "a/b/.." ends as
  // "a/b".
  while (name.endsWith(QLatin1String("\\..")) || name.endsWith(QLatin1String("/.."))) {
    name.chop(3);
  }
  return name;
}

// Hosts 0, 7, 11 and 14 store Windows attributes in the low bits, of which only the five reported
// ones are kept. Any other host keeps a Unix mode in the upper 16 bits, as IsUnixSymLink reads it:
// 0x40000000 is that mode's 040000 bit and 0x00800000 its 0200 owner-write bit. For example
// 0x41ED0000 (mode 040755) gives Archive and Directory, 0x30; a mode without 0200 adds ReadOnly.
uint32_t EntryAttributes(uint32_t versionMadeBy, uint32_t externalAttributes) {
  const uint32_t host = (versionMadeBy >> 8) & 0xFF;
  if (host == 0 || host == 7 || host == 11 || host == 14) {
    return externalAttributes &
           (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
  }
  uint32_t attributes = kAttrArchive;
  if (externalAttributes & 0x40000000u) attributes |= kAttrDirectory;
  if (!(externalAttributes & 0x00800000u)) attributes |= kAttrReadOnly;
  return attributes;
}

// Only other hosts can carry a link: the mode's file-type bits (mask 0170000) must equal 0120000.
bool IsUnixSymLink(uint32_t versionMadeBy, uint32_t externalAttributes) {
  const uint32_t host = (versionMadeBy >> 8) & 0xFF;
  if (host == 0 || host == 7 || host == 11 || host == 14) return false;
  return ((externalAttributes >> 16) & 0170000u) == 0120000u;
}

// ---------------------------------------------------------------------------------------------

CArchiveReader::~CArchiveReader() {
  // Open entry data is closed before the minizip handle it belongs to.
  CloseEntryData();
  if (zip_) unzClose(Zip(zip_));
}

// On any failure the half-built reader is destroyed, which also closes the minizip handle, and
// AR_READ is reported.
std::unique_ptr<CArchiveReader> CArchiveReader::Open(const QString& path, uint32_t* error) {
  std::unique_ptr<CArchiveReader> reader(new CArchiveReader());
  reader->zip_ = reader->input_.OpenZip(platform::NativePath(path));
  if (!reader->zip_) {
    if (error) *error = AR_READ;
    return nullptr;
  }
  unz_global_info64 global{};
  // Counts above the int range are refused so that entryCount_ and every index stay ints.
  if (unzGetGlobalInfo64(Zip(reader->zip_), &global) != UNZ_OK ||
      global.number_entry > 0x7FFFFFFF) {
    if (error) *error = AR_READ;
    return nullptr;
  }
  reader->entryCount_ = static_cast<int>(global.number_entry);
  // An empty archive keeps current_ at -1; GetEntry and ExtractEntry refuse every index of it
  // anyway.
  if (reader->entryCount_ > 0) {
    if (unzGoToFirstFile(Zip(reader->zip_)) != UNZ_OK) {
      if (error) *error = AR_READ;
      return nullptr;
    }
    reader->current_ = 0;
  }
  if (error) *error = AR_OK;
  return reader;
}

// Only data left open by WriteFileEntry is closed; a second call does nothing.
void CArchiveReader::CloseEntryData() {
  if (openIndex_ >= 0) {
    unzCloseCurrentFile(Zip(zip_));
    openIndex_ = -1;
  }
}

// minizip walks entries only forward, so going back, or starting from an unknown cursor (-1),
// restarts at entry 0 and steps from there: from entry 5, index 7 costs two steps and index 3 a
// restart plus three. The index is not checked against the count here; both callers do that.
uint32_t CArchiveReader::MoveTo(int index) {
  if (index == current_) return AR_OK;
  if (index < current_ || current_ < 0) {
    if (unzGoToFirstFile(Zip(zip_)) != UNZ_OK) return AR_READ;
    current_ = 0;
  }
  while (current_ < index) {
    if (unzGoToNextFile(Zip(zip_)) != UNZ_OK) {
      // The cursor is no longer known, so the next move restarts from the first entry.
      current_ = -1;
      return AR_READ;
    }
    ++current_;
  }
  return AR_OK;
}

// Reads the central header of the entry minizip points at, which must be `index`, and fills the
// cache shared by GetEntry and ExtractEntry.
uint32_t CArchiveReader::ReadCurrentEntry(int index) {
  unz_file_info64 info{};
  char name[1024];
  unsigned char extra[1024];
  if (unzGetCurrentFileInfo64(Zip(zip_), &info, name, sizeof name, extra, sizeof extra, nullptr,
                              0) != UNZ_OK) {
    return AR_READ;
  }
  QByteArray rawName(name, static_cast<int>(qMin<uLong>(info.size_filename, sizeof name)));
  QByteArray rawExtra(reinterpret_cast<const char*>(extra),
                      static_cast<int>(qMin<uLong>(info.size_file_extra, sizeof extra)));
  // A longer name or extra field did not fit the stack buffers, so the header is read again into
  // buffers of the reported sizes.
  if (info.size_filename > sizeof name || info.size_file_extra > sizeof extra) {
    rawName.resize(static_cast<int>(info.size_filename));
    rawExtra.resize(static_cast<int>(info.size_file_extra));
    if (unzGetCurrentFileInfo64(Zip(zip_), &info, rawName.data(), rawName.size(),
                                rawExtra.data(), rawExtra.size(), nullptr, 0) != UNZ_OK) {
      return AR_READ;
    }
  }
  // A name is a C string in the archive's world: anything after a NUL is not part of it.
  const int nul = rawName.indexOf('\0');
  if (nul >= 0) rawName.truncate(nul);

  ArchiveEntry entry;
  entry.index = index;
  // The name is always decoded as UTF-8 and then cleaned, so it cannot climb out of the
  // destination.
  entry.name = CleanEntryName(QString::fromUtf8(rawName));
  entry.attributes = EntryAttributes(info.version, info.external_fa);
  entry.isSymLink = IsUnixSymLink(info.version, info.external_fa);
  // Entries of one archive mostly share their DOS time; the local-time conversion is not free.
  if (info.dosDate != lastDosDate_ || !lastDosTime_.isValid()) {
    lastDosDate_ = info.dosDate;
    lastDosTime_ = archive_util::DosTimeToUtc(info.tmu_date.tm_year, info.tmu_date.tm_mon,
                                              info.tmu_date.tm_mday, info.tmu_date.tm_hour,
                                              info.tmu_date.tm_min, info.tmu_date.tm_sec);
  }
  // Every time starts from the DOS time; an extended timestamp in the central extra field replaces
  // whichever times it carries.
  const QDateTime dosTime = lastDosTime_;
  entry.accessTime = entry.creationTime = entry.modificationTime = dosTime;
  const archive_util::ExtendedTimes times = archive_util::ParseExtendedTimestamp(rawExtra);
  if (times.modification) entry.modificationTime = *times.modification;
  if (times.access) entry.accessTime = *times.access;
  if (times.creation) entry.creationTime = *times.creation;
  // These report fields keep only the low 32 bits; the full uncompressed size stays in
  // cachedUncompressed_ for the length check after inflating.
  entry.compressedSize = static_cast<uint32_t>(info.compressed_size);
  entry.uncompressedSize = static_cast<uint32_t>(info.uncompressed_size);

  cached_ = entry;
  cachedIndex_ = index;
  // Bit 0 of the general-purpose flag marks an encrypted entry.
  cachedEncrypted_ = (info.flag & 1) != 0;
  cachedUncompressed_ = info.uncompressed_size;
  cachedCrc_ = static_cast<uint32_t>(info.crc);
  return AR_OK;
}

// Index -1 asks for the entry count, returned in the index field of an otherwise empty entry. A
// cached entry is answered without touching minizip.
uint32_t CArchiveReader::GetEntry(int index, ArchiveEntry* entry) {
  if (!entry) return AR_ARGS;
  if (index == -1) {
    *entry = ArchiveEntry();
    entry->index = entryCount_;
    return AR_OK;
  }
  if (index < 0 || index >= entryCount_) return AR_ARGS;
  if (index == cachedIndex_) {
    *entry = cached_;
    return AR_OK;
  }
  CloseEntryData();
  uint32_t code = MoveTo(index);
  if (code == AR_OK) code = ReadCurrentEntry(index);
  if (code != AR_OK) {
    // The cursor may have moved or the cache be half-written, so the cache is dropped.
    cachedIndex_ = -1;
    return code;
  }
  *entry = cached_;
  return AR_OK;
}

uint32_t CArchiveReader::ExtractEntry(int index, const QString& targetPath) {
  CloseEntryData();
  if (index < 0 || index >= entryCount_) return AR_ARGS;
  uint32_t code = MoveTo(index);
  if (code != AR_OK) return code;
  // The header is read again only when the cache holds another entry.
  if (cachedIndex_ != index) {
    code = ReadCurrentEntry(index);
    if (code != AR_OK) return code;
  }

  // An entry counts as a folder by its attribute or by a trailing separator in its cleaned name.
  const bool isFolder = (cached_.attributes & kAttrDirectory) ||
                        cached_.name.endsWith(QLatin1Char('/')) ||
                        cached_.name.endsWith(QLatin1Char('\\'));
  if (isFolder) {
    const QString bare = platform::WithoutTrailingSeparators(targetPath);
    const QString native = platform::NativePath(bare);
    // An empty native path makes nothing. A folder that cannot be made is reported only when the
    // card's drive root is gone; otherwise AR_OK is returned.
    if (!native.isEmpty() && !platform::MakeFolders(bare, native)) {
      return platform::DriveRootGone(targetPath) ? AR_NOFILE : AR_OK;
    }
    return AR_OK;
  }

  // Split at the last separator; a relative folder part is taken below the root folder.
  const int cut = qMax(targetPath.lastIndexOf(QLatin1Char('\\')),
                       targetPath.lastIndexOf(QLatin1Char('/')));
  const QString folder = targetPath.left(cut + 1);
  const QString fileName = targetPath.mid(cut + 1);
  // A leading separator or a drive letter makes the folder absolute; otherwise root_ is put in
  // front.
  const bool absolute = folder.startsWith(QLatin1Char('\\')) ||
                        folder.startsWith(QLatin1Char('/')) ||
                        (folder.size() > 1 && folder[1] == QLatin1Char(':'));
  const QString outputName = absolute ? folder + fileName : root_ + folder + fileName;
  struct stat existing {};
  // Resolve also fills `existing` from lstat, with st_mode 0 when nothing is there yet.
  const QString native = paths_.Resolve(outputName, &existing);
  // A target ending in a separator has no file name to create.
  if (native.isEmpty() || fileName.isEmpty()) return AR_NOFILE;
  code = WriteFileEntry(outputName, native, existing);
  if (code == AR_NOFILE) {
    // Whatever stood in the way may be removed before the next attempt: look again then.
    paths_.Clear();
    lastFolder_.clear();
  }
  return code;
}

// The order of steps matters: the folder exists before the open, an existing link or read-only
// file is refused before anything is truncated, and the entry's data is open only between
// unzOpenCurrentFile and unzCloseCurrentFile below.
uint32_t CArchiveReader::WriteFileEntry(const QString& windowsPath, const QString& nativePath,
                                        const struct stat& existing) {
  const int slash = nativePath.lastIndexOf(QLatin1Char('/'));
  // Folders are made once per native folder in a row: lastFolder_ remembers the last one, so
  // consecutive entries of one folder skip this. A slash at 0 leaves the root itself alone.
  if (slash > 0) {
    const QStringView nativeFolder = QStringView(nativePath).left(slash);
    if (nativeFolder != lastFolder_) {
      // A card taken away must not come back as a folder tree where it was mounted.
      if (platform::DriveRootGone(windowsPath)) return AR_NOFILE;
      if (!platform::MakeFolders(windowsPath, nativeFolder.toString())) return AR_NOFILE;
      lastFolder_ = nativeFolder.toString();
    }
  }
  const QByteArray encoded = QFile::encodeName(nativePath);
  // Like a read-only file on the card, an existing file without write permission (or a link,
  // which is never written through) blocks the creation; the caller retries and removes it.
  if (S_ISLNK(existing.st_mode)) return AR_NOFILE;
  if (S_ISREG(existing.st_mode) && !(existing.st_mode & S_IWUSR)) return AR_NOFILE;
  platform::CardIo& card = platform::Card();
  // O_NOFOLLOW makes the open fail rather than follow a link at the last component; O_TRUNC
  // empties an existing writable file.
  const int fd = card.Open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0) return AR_NOFILE;

  uint32_t code = AR_OK;
  // The output file is already created and truncated at this point, so it is left empty with this
  // code.
  if (cachedEncrypted_ && password_.isEmpty()) {
    // minizip would hand out the ciphertext as data; the caller switches to the password path.
    code = AR_PASSWORD;
  } else {
    const int opened = cachedEncrypted_ ? unzOpenCurrentFilePassword(Zip(zip_), password_.constData())
                                        : unzOpenCurrentFile(Zip(zip_));
    // minizip reports a local header that does not agree with the central directory as
    // UNZ_BADZIPFILE.
    if (opened == UNZ_BADZIPFILE) {
      code = AR_CORRUPT;
    } else if (opened != UNZ_OK) {
      code = AR_READ;
    } else {
      openIndex_ = current_;
      if (!buffer_) buffer_.reset(new char[kBlockSize]);
      uint64_t total = 0;
      for (;;) {
        const int got = unzReadCurrentFile(Zip(zip_), buffer_.get(), kBlockSize);
        if (got < 0) {
          // UNZ_ERRNO means the archive could not be read; any other negative value is an inflate
          // error.
          code = got == UNZ_ERRNO ? AR_READ : AR_FLATE;
          break;
        }
        if (got == 0) {
          // Data that ends with a length other than the central directory's uncompressed size
          // counts as a failed inflate.
          if (total != cachedUncompressed_) code = AR_FLATE;
          break;
        }
        if (!archive_util::WriteAll(fd, buffer_.get(), static_cast<size_t>(got))) {
          code = AR_WRITE;
          break;
        }
        total += static_cast<uint64_t>(got);
      }
      if (code == AR_OK) {
        ArchiveEntry timed = cached_;
        {
          // The local header's timestamp carries the access and creation times as well.
          const int size = unzGetLocalExtrafield(Zip(zip_), nullptr, 0);
          if (size > 0) {
            QByteArray local(size, '\0');
            // The second call must copy the whole field the first call measured, or the local
            // times are ignored.
            if (unzGetLocalExtrafield(Zip(zip_), local.data(), static_cast<unsigned>(size)) ==
                size) {
              const archive_util::ExtendedTimes times = archive_util::ParseExtendedTimestamp(local);
              if (times.modification) timed.modificationTime = *times.modification;
              if (times.access) timed.accessTime = *times.access;
              if (times.creation) timed.creationTime = *times.creation;
            }
          }
        }
        // Creation time has no place on Linux file systems; access and modification do.
        archive_util::SetFileTimes(fd, timed.accessTime, timed.modificationTime);
        // All write bits are cleared on the open descriptor after writing; a later extraction to
        // the same path then meets a file without S_IWUSR and answers AR_NOFILE, as above.
        if (cached_.attributes & kAttrReadOnly) {
          struct stat written {};
          if (fstat(fd, &written) == 0) fchmod(fd, written.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
        }
      }
      // The data is closed even after a failure. minizip checks the CRC here, and a mismatch
      // counts as corruption; only the first error is kept.
      const int closed = unzCloseCurrentFile(Zip(zip_));
      openIndex_ = -1;
      if (code == AR_OK && closed == UNZ_CRCERROR) code = AR_CORRUPT;
      else if (code == AR_OK && closed != UNZ_OK) code = AR_READ;
    }
  }
  // The descriptor is always closed; a failed close changes the result only when everything else
  // succeeded.
  if (card.Close(fd) != 0 && code == AR_OK) code = AR_WRITE;
  // Only a fully written, CRC-checked file is reported, with the entry's CRC and full size.
  if (code == AR_OK && barrier_) barrier_->Add(nativePath, windowsPath, cachedCrc_, cachedUncompressed_);
  return code;
}

// ---------------------------------------------------------------------------------------------

ArchiveHandle* OpenArchive(const QString& path, uint32_t* error) {
  std::unique_ptr<CArchiveReader> reader = CArchiveReader::Open(path, error);
  if (!reader) return nullptr;
  // The handle owns the reader; CloseArchive deletes both.
  return new ArchiveHandle{kReadingArchive, reader.release()};
}

uint32_t GetEntry(ArchiveHandle* handle, int index, ArchiveEntry* entry) {
  if (!handle || !handle->reader) return AR_ARGS;
  // A non-null handle of another kind answers AR_ZMODE, a null one or one without a reader
  // AR_ARGS.
  if (handle->kind != kReadingArchive) return AR_ZMODE;
  return handle->reader->GetEntry(index, entry);
}

uint32_t ExtractEntry(ArchiveHandle* handle, int index, const QString& targetPath) {
  if (!handle || !handle->reader) return AR_ARGS;
  if (handle->kind != kReadingArchive) return AR_ZMODE;
  return handle->reader->ExtractEntry(index, targetPath);
}

// An invalid or foreign handle is ignored without a result.
void RecordWrites(ArchiveHandle* handle, WriteBarrier* barrier) {
  if (handle && handle->reader && handle->kind == kReadingArchive) {
    handle->reader->RecordWritesTo(barrier);
  }
}

uint32_t CloseArchive(ArchiveHandle* handle) {
  if (!handle) return AR_ARGS;
  if (handle->kind != kReadingArchive) return AR_ZMODE;
  // Deleting the reader closes open entry data and the minizip handle; a handle of another kind is
  // left as it is.
  delete handle->reader;
  delete handle;
  return AR_OK;
}
