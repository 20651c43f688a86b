#pragma once
// What an archive wrote to the card, kept until it is known to be there: every file is flushed
// to the card with its folder entries before the undo flag may go, and then read back from the
// card itself (not from the page cache) and compared with the CRC-32 the archive gives for it.
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

class WriteBarrier {
 public:
  // One file as the extractor finished it; a later write of the same native path replaces it.
  void Add(const QString& nativePath, const QString& windowsPath, uint32_t crc, uint64_t size);
  void Clear();
  bool Empty() const { return files_.empty(); }

  // Flushes everything written on the file system that holds `nativeFolder`: file data and
  // folder entries. False when the card did not take it.
  bool MakeDurable(const QString& nativeFolder) const;

  // Reads every file back past the page cache. The Windows-form path of the first one whose
  // content differs from what was written (or that cannot be read), or an empty string.
  QString FirstMismatch() const;

 private:
  struct File {
    QString native;
    QString windows;
    uint32_t crc = 0;
    uint64_t size = 0;
  };
  std::vector<File> files_;
  QHash<QString, size_t> index_;
};

// Read-back is on unless turned off (for the benchmarks, which measure with and without it).
void SetReadBackVerification(bool on);
bool ReadBackVerification();
