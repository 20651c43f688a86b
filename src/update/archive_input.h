#pragma once
// An archive file as minizip reads it, through two windows of the file kept in memory.
// minizip reads every header field byte by byte and seeks before each block of an entry's
// data, going back and forth between the central directory at the end of the file and the
// entries before it; through one read buffer each entry cost several refills of it, which for
// thousands of small entries was most of the installer's time beside the inflating.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class ArchiveInput {
 public:
  ArchiveInput() = default;
  ~ArchiveInput();
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  // Opens the file at a native path and the archive in it: a minizip handle (unzFile) that
  // reads through this object, or nullptr. unzClose it before this object goes.
  void* OpenZip(const QString& nativePath);
  // The file alone, for reading it through Seek and Read.
  bool Open(const QString& nativePath);

  // What minizip's file functions call.
  size_t Read(void* data, size_t size);
  int Seek(uint64_t offset, int origin);
  uint64_t Tell() const { return position_; }
  bool Failed() const { return failed_; }

 private:
  struct Window {
    uint64_t start = 0;
    size_t size = 0;
    uint64_t lastUse = 0;
    std::unique_ptr<char[]> data;
  };
  size_t ReadDirect(char* data, size_t size);
  Window* Fill(uint64_t at);

  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  uint64_t uses_ = 0;
  bool failed_ = false;
  Window windows_[2];
};
