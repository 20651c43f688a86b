#pragma once
// The installer's writes to the card and its read-back go through here, so that tests can watch
// their order, spoil what the card returns, or keep unflushed writes apart to play a power cut.
// The base class does the real system calls; a seam overrides what it watches. Paths are native.
#include <sys/types.h>

#include <cstddef>

namespace platform {

class CardIo {
 public:
  virtual ~CardIo() = default;
  virtual int Open(const char* path, int flags, mode_t mode);  // open(2); -1 and errno on failure
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual ssize_t Read(int fd, void* data, size_t size);
  virtual int Close(int fd);
  virtual int MakeFolder(const char* path, mode_t mode);
  virtual int RemoveFile(const char* path);
  virtual int RemoveFolder(const char* path);
  virtual int Rename(const char* from, const char* to);
  // Everything written to the file system holding `path` reaches the medium (syncfs).
  virtual int SyncFileSystem(const char* path);
  // The folder's entries (names created, removed, renamed in it) reach the medium.
  virtual int SyncFolder(const char* path);
  // Pages of an open file that are already on the medium leave the cache, so the next read
  // comes from the card itself.
  virtual void DropCachedPages(int fd);
  // Starts reading the first `size` bytes of an open file from the medium into the cache
  // without waiting for them, so that a later read finds them there.
  virtual void Prefetch(int fd, size_t size);
};

CardIo& Card();
// nullptr puts the real calls back. The caller keeps ownership.
void SetCardIo(CardIo* io);

}  // namespace platform
