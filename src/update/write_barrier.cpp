#include "update/write_barrier.h"

#include <QFile>

#include <fcntl.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>

#include "platform/card_io.h"

namespace {

constexpr size_t kReadBlock = 1 << 16;
// Files opened ahead of the one being checked, and how much of each is asked for at once.
constexpr size_t kFilesAhead = 16;
constexpr size_t kPrefetchBytes = 1 << 20;
std::atomic<bool> g_readBack{true};

// Opens a flushed file to be read back: its pages in the cache are clean and go, and reading
// its start from the card begins at once.
int OpenForReadBack(const QString& path) {
  platform::CardIo& card = platform::Card();
  const int fd = card.Open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW, 0);
  if (fd < 0) return fd;
  card.DropCachedPages(fd);
  card.Prefetch(fd, kPrefetchBytes);
  return fd;
}

bool ReadsBackAs(int fd, uint32_t crc, uint64_t size, char* buffer) {
  platform::CardIo& card = platform::Card();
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
  // The next files are opened and their reading started while one is checked: one by one, each
  // small file would wait for the card's round trip in turn.
  std::deque<int> ahead;
  size_t opened = 0;
  QString differing;
  for (const File& file : files_) {
    while (opened < files_.size() && ahead.size() < kFilesAhead) {
      ahead.push_back(OpenForReadBack(files_[opened++].native));
    }
    const int fd = ahead.front();
    ahead.pop_front();
    const bool same = fd >= 0 && ReadsBackAs(fd, file.crc, file.size, buffer.get());
    if (fd >= 0) platform::Card().Close(fd);
    if (!same) {
      differing = file.windows;
      break;
    }
  }
  for (const int fd : ahead) {
    if (fd >= 0) platform::Card().Close(fd);
  }
  return differing;
}

void SetReadBackVerification(bool on) { g_readBack.store(on); }
bool ReadBackVerification() { return g_readBack.load(); }
