/*
 * Implements the card I/O seam with direct POSIX calls and hands out whichever implementation is
 * current. Card returns the installed override when one is set, and otherwise a single static real
 * instance.
 */
#include "platform/card_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

CardIo g_realCard;
// Atomic, so a seam set by SetCardIo is seen by threads that call Card afterwards.
std::atomic<CardIo*> g_card{nullptr};

int SyncOpened(const char* path, int flags, bool wholeFileSystem) {
  const int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = wholeFileSystem ? ::syncfs(fd) : ::fsync(fd);
  // close may overwrite errno, so the sync's errno is restored for the caller.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return result;
}

}  // namespace

int CardIo::Open(const char* path, int flags, mode_t mode) {
  int fd;
  // Only Open retries on EINTR; every other call returns an interrupted result unchanged.
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t CardIo::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
ssize_t CardIo::Read(int fd, void* data, size_t size) { return ::read(fd, data, size); }
int CardIo::Close(int fd) { return ::close(fd); }
int CardIo::MakeFolder(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int CardIo::RemoveFile(const char* path) { return ::unlink(path); }
int CardIo::RemoveFolder(const char* path) { return ::rmdir(path); }
int CardIo::Rename(const char* from, const char* to) { return ::rename(from, to); }

int CardIo::SyncFileSystem(const char* path) {
  return SyncOpened(path, O_RDONLY | O_DIRECTORY, true);
}

int CardIo::SyncFolder(const char* path) { return SyncOpened(path, O_RDONLY | O_DIRECTORY, false); }

// A length of zero covers the whole file, up to its end.
void CardIo::DropCachedPages(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }
void CardIo::Prefetch(int fd, size_t size) {
  ::posix_fadvise(fd, 0, static_cast<off_t>(size), POSIX_FADV_WILLNEED);
}

CardIo& Card() {
  CardIo* io = g_card.load();
  return io ? *io : g_realCard;
}

void SetCardIo(CardIo* io) { g_card.store(io); }

}  // namespace platform
