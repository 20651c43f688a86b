#pragma once
// A card seam for tests: passes every call to the real file system and records, in order, what
// the order of durability depends on (files finished, flushes, removals, read-back); it can
// also spoil one byte of what a file reads back, as a failing card does. Thread-safe.
// Install with platform::SetCardIo(&card); ScopedCardIo puts the real calls back.
#include <QString>

#include <fcntl.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/card_io.h"

namespace test_support {

class RecordingCard : public platform::CardIo {
 public:
  // Events: "created <path>" (a file opened for writing was closed), "syncfs", "sync-folder
  // <path>", "removed <path>", "folder-removed <path>", "read-back <path>".
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void Note(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  // Called before every flush of the card (set before the card is in use).
  std::function<void()> beforeFlush;
  // Reads of files whose path ends with `suffix` come back with one byte changed.
  void SpoilReadsOf(const std::string& suffix) {
    std::lock_guard lock(mutex_);
    spoiled_ = suffix;
  }

  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = CardIo::Open(path, flags, mode);
    if (fd >= 0) {
      std::lock_guard lock(mutex_);
      open_[fd] = {path, (flags & O_ACCMODE) != O_RDONLY};
      if (!open_[fd].writing) events_.push_back("read-back " + std::string(path));
    }
    return fd;
  }
  ssize_t Read(int fd, void* data, size_t size) override {
    const ssize_t got = CardIo::Read(fd, data, size);
    std::lock_guard lock(mutex_);
    const auto it = open_.find(fd);
    if (got > 0 && !spoiled_.empty() && it != open_.end() && EndsWith(it->second.path, spoiled_)) {
      static_cast<char*>(data)[got / 2] ^= 0x20;
    }
    return got;
  }
  int Close(int fd) override {
    {
      std::lock_guard lock(mutex_);
      const auto it = open_.find(fd);
      if (it != open_.end()) {
        if (it->second.writing) events_.push_back("created " + it->second.path);
        open_.erase(it);
      }
    }
    return CardIo::Close(fd);
  }
  int RemoveFile(const char* path) override {
    const int result = CardIo::RemoveFile(path);
    if (result == 0) Note("removed " + std::string(path));
    return result;
  }
  int RemoveFolder(const char* path) override {
    const int result = CardIo::RemoveFolder(path);
    if (result == 0) Note("folder-removed " + std::string(path));
    return result;
  }
  int SyncFileSystem(const char* path) override {
    if (beforeFlush) beforeFlush();
    Note("syncfs");
    return CardIo::SyncFileSystem(path);
  }
  int SyncFolder(const char* path) override {
    Note("sync-folder " + std::string(path));
    return CardIo::SyncFolder(path);
  }

 private:
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  struct OpenFile {
    std::string path;
    bool writing = false;
  };
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::map<int, OpenFile> open_;
  std::string spoiled_;
};

// Index of the first event equal to `event` at or after `from`, or -1.
inline int IndexOf(const std::vector<std::string>& events, const std::string& event,
                   int from = 0) {
  for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < events.size(); ++i) {
    if (events[i] == event) return static_cast<int>(i);
  }
  return -1;
}
inline int LastIndexOf(const std::vector<std::string>& events, const std::string& event) {
  for (size_t i = events.size(); i-- > 0;) {
    if (events[i] == event) return static_cast<int>(i);
  }
  return -1;
}

class ScopedCardIo {
 public:
  explicit ScopedCardIo(platform::CardIo* io) { platform::SetCardIo(io); }
  ~ScopedCardIo() { platform::SetCardIo(nullptr); }
  ScopedCardIo(const ScopedCardIo&) = delete;
  ScopedCardIo& operator=(const ScopedCardIo&) = delete;
};

}  // namespace test_support
