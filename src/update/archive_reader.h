#pragma once
// The archive reader: walks an update archive with minizip, cleans entry names so that no
// entry can reach outside the destination, and writes entries to the card. Encrypted entries
// are not read here: they answer AR_PASSWORD and the caller switches to the password
// extractor. Paths are Windows-form (see platform/paths.h).
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

#include "update/archive_input.h"
#include "update/archive_util.h"

class WriteBarrier;

enum ArchiveResult : uint32_t {
  AR_OK = 0,
  AR_NOFILE = 0x200,       // the output file cannot be created
  AR_WRITE = 0x400,        // writing the output file failed
  AR_CORRUPT = 0x700,      // local header does not match the central directory, or CRC mismatch
  AR_READ = 0x800,         // reading the archive failed
  AR_PASSWORD = 0x1000,    // the entry is encrypted and the password is missing
  AR_ARGS = 0x10000,       // index out of range, or no handle
  AR_ZMODE = 0x80000,      // the handle is not a reading handle
  AR_FLATE = 0x05000000,   // the data cannot be inflated, or the read stopped early
};

// Windows file attributes as the reader reports them.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

struct ArchiveEntry {
  int index = -1;           // for index -1: the number of entries
  QString name;             // cleaned, with the archive's own separators
  uint32_t attributes = 0;
  QDateTime accessTime;     // UTC
  QDateTime creationTime;   // UTC
  QDateTime modificationTime;  // UTC
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  bool isSymLink = false;   // a Unix link entry; it is written as a plain file
};

class CArchiveReader {
 public:
  ~CArchiveReader();
  CArchiveReader(const CArchiveReader&) = delete;
  CArchiveReader& operator=(const CArchiveReader&) = delete;

  static std::unique_ptr<CArchiveReader> Open(const QString& path, uint32_t* error);
  int EntryCount() const { return entryCount_; }
  uint32_t GetEntry(int index, ArchiveEntry* entry);
  uint32_t ExtractEntry(int index, const QString& targetPath);
  // Every file written from now on is reported there with its entry's CRC (nullptr: none).
  void RecordWritesTo(WriteBarrier* barrier) { barrier_ = barrier; }

 private:
  CArchiveReader() = default;
  uint32_t MoveTo(int index);
  uint32_t ReadCurrentEntry(int index);
  uint32_t WriteFileEntry(const QString& windowsPath, const QString& nativePath,
                          const struct stat& existing);
  void CloseEntryData();

  ArchiveInput input_;
  void* zip_ = nullptr;         // unzFile, reading through input_
  int entryCount_ = 0;
  int current_ = -1;            // entry minizip points at
  int openIndex_ = -1;          // entry whose data is open
  int cachedIndex_ = -1;
  ArchiveEntry cached_;
  bool cachedEncrypted_ = false;
  uint64_t cachedUncompressed_ = 0;
  uint32_t cachedCrc_ = 0;
  WriteBarrier* barrier_ = nullptr;
  unsigned long lastDosDate_ = 0;
  QDateTime lastDosTime_;
  QByteArray password_;         // always empty in this program
  std::unique_ptr<char[]> buffer_;
  QString root_;                // always empty in this program
  QString lastFolder_;          // native folder most recently made sure of
  archive_util::NativePathCache paths_;
};

constexpr int kReadingArchive = 1;

// What callers hold: a kind flag and the reader. A handle of another kind is refused.
struct ArchiveHandle {
  int kind = kReadingArchive;
  CArchiveReader* reader = nullptr;
};

// nullptr when the archive cannot be opened; *error (optional) then holds the code.
ArchiveHandle* OpenArchive(const QString& path, uint32_t* error = nullptr);
uint32_t GetEntry(ArchiveHandle* handle, int index, ArchiveEntry* entry);
uint32_t ExtractEntry(ArchiveHandle* handle, int index, const QString& targetPath);
uint32_t CloseArchive(ArchiveHandle* handle);
void RecordWrites(ArchiveHandle* handle, WriteBarrier* barrier);

// The reader's name cleaning: drive prefixes, leading separators and every ".." component
// are removed, so the result always stays below the folder it is appended to. May be empty.
QString CleanEntryName(const QString& name);

// Windows attributes from the entry's version-made-by and external attributes.
uint32_t EntryAttributes(uint32_t versionMadeBy, uint32_t externalAttributes);
bool IsUnixSymLink(uint32_t versionMadeBy, uint32_t externalAttributes);
