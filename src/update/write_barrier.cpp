#include "update/write_barrier.h"

#include <QFile>

#include <fcntl.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/card_io.h"

namespace {

constexpr size_t kReadBlock = 1 << 16;
std::atomic<bool> g_readBack{true};

bool ReadsBackAs(const QByteArray& path, uint32_t crc, uint64_t size, char* buffer) {
  platform::CardIo& card = platform::Card();
  const int fd = card.Open(path.constData(), O_RDONLY | O_NOFOLLOW, 0);
  if (fd < 0) return false;
  // The file was flushed: its pages in the cache are clean and can go, so what follows is
  // read from the card.
  card.DropCachedPages(fd);
  uLong sum = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    const ssize_t got = card.Read(fd, buffer, kReadBlock);
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (got == 0) break;
    sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
    total += static_cast<uint64_t>(got);
  }
  // Nothing of this file need stay in memory: the cache is the machine's, not ours.
  card.DropCachedPages(fd);
  card.Close(fd);
  return ok && total == size && static_cast<uint32_t>(sum) == crc;
}

}  // namespace

void WriteBarrier::Add(const QString& nativePath, const QString& windowsPath, uint32_t crc,
                       uint64_t size) {
  const auto known = index_.constFind(nativePath);
  if (known != index_.constEnd()) {
    files_[*known] = File{nativePath, windowsPath, crc, size};
    return;
  }
  index_.insert(nativePath, files_.size());
  files_.push_back(File{nativePath, windowsPath, crc, size});
}

void WriteBarrier::Clear() {
  files_.clear();
  index_.clear();
}

bool WriteBarrier::MakeDurable(const QString& nativeFolder) const {
  // One flush of the card's file system covers every file and folder entry written; per file
  // it would cost a round trip to the card for each of thousands of small files.
  return platform::Card().SyncFileSystem(QFile::encodeName(nativeFolder).constData()) == 0;
}

QString WriteBarrier::FirstMismatch() const {
  if (files_.empty()) return {};
  std::unique_ptr<char[]> buffer(new char[kReadBlock]);
  for (const File& file : files_) {
    if (!ReadsBackAs(QFile::encodeName(file.native), file.crc, file.size, buffer.get())) {
      return file.windows;
    }
  }
  return {};
}

void SetReadBackVerification(bool on) { g_readBack.store(on); }
bool ReadBackVerification() { return g_readBack.load(); }
