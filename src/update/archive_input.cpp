/*
 * Gives QuaZip's unzip a file source that reads with pread through a few cached windows. OpenZip
 * opens the file, fills a zlib_filefunc64_def with the callbacks in this file and passes this
 * object in place of a path; OpenStream hands it back as the stream, so each callback turns the
 * stream into this ArchiveInput again. Seek only moves position_; Read serves bytes from a window
 * that covers position_, refills the least recently used window for small reads and sends large
 * ones straight to ReadDirect. A failed read sets failed_, which StreamError reports.
 */
#include "update/archive_input.h"

#include <quazip/ioapi.h>
#include <quazip/unzip.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// One window holds the headers and data of a run of small entries, or a stretch of the
// central directory (hundreds of its records).
constexpr size_t kWindowSize = 64 * 1024;
// Reads at least this large (blocks of a big entry's data) go straight to the caller.
constexpr size_t kDirectRead = 16 * 1024;

ArchiveInput* Input(voidpf stream) { return static_cast<ArchiveInput*>(stream); }

// The "file" argument is the ArchiveInput passed to unzOpen2_64, returned as the stream.
voidpf ZCALLBACK OpenStream(voidpf, voidpf file, int) { return file; }
uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* data, uLong size) {
  return static_cast<uLong>(Input(stream)->Read(data, static_cast<size_t>(size)));
}
// The archive is only read: writes report zero bytes.
uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) { return Input(stream)->Tell(); }
int ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  return Input(stream)->Seek(offset, origin);
}
// The file is this object's: it closes it itself.
int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }
int ZCALLBACK StreamError(voidpf, voidpf stream) { return Input(stream)->Failed() ? 1 : 0; }

}  // namespace

ArchiveInput::~ArchiveInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool ArchiveInput::Open(const QString& nativePath) {
  // An empty path and a second Open while a file is held are both refused.
  if (nativePath.isEmpty() || fd_ >= 0) return false;
  fd_ = ::open(QFile::encodeName(nativePath).constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  // Only regular files are accepted; size_ bounds the windows and is the base for SEEK_END.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

void* ArchiveInput::OpenZip(const QString& nativePath) {
  if (!Open(nativePath)) return nullptr;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenStream;
  functions.zread_file = ReadStream;
  functions.zwrite_file = WriteStream;
  functions.ztell64_file = TellStream;
  functions.zseek64_file = SeekStream;
  functions.zclose_file = CloseStream;
  functions.zerror_file = StreamError;
  functions.zfakeclose_file = CloseStream;
  functions.opaque = nullptr;
  return unzOpen2_64(this, &functions);
}

int ArchiveInput::Seek(uint64_t offset, int origin) {
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = position_;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) base = size_;
  else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
  // Origins other than the three are refused with -1. The position may land past the end, where
  // Read then returns fewer bytes than asked.
  position_ = base + offset;
  return 0;
}

size_t ArchiveInput::ReadDirect(char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // pread reads at position_ + done without moving position_ or the file offset; EINTR retries,
    // while end of file (0) or an error ends the loop with what was read so far.
    const ssize_t got = ::pread(fd_, data + done, size - done,
                                static_cast<off_t>(position_ + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

ArchiveInput::Window* ArchiveInput::Fill(uint64_t at) {
  // The window with the smallest lastUse is taken, the first one on a tie.
  Window* window = &windows_[0];
  for (Window& candidate : windows_) {
    if (candidate.lastUse < window->lastUse) window = &candidate;
  }
  if (!window->data) window->data.reset(new char[kWindowSize]);
  window->start = at;
  window->size = 0;
  // ReadDirect reads at position_, so position_ is pointed at `at` for the fill and restored
  // afterwards.
  const uint64_t saved = position_;
  position_ = at;
  // Not past the end: the last window would otherwise cost a read that finds nothing.
  const size_t wanted = at < size_ ? static_cast<size_t>(std::min<uint64_t>(kWindowSize, size_ - at))
                                   : 0;
  window->size = wanted > 0 ? ReadDirect(window->data.get(), wanted) : 0;
  position_ = saved;
  return window;
}

size_t ArchiveInput::Read(void* data, size_t size) {
  char* out = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    Window* window = nullptr;
    for (Window& candidate : windows_) {
      // A window covers start up to, but not including, start + size.
      if (candidate.size > 0 && position_ >= candidate.start &&
          position_ < candidate.start + candidate.size) {
        window = &candidate;
        break;
      }
    }
    if (!window) {
      // A miss of 16 KiB or more bypasses the windows and returns at once, even when ReadDirect
      // comes back short.
      if (size - done >= kDirectRead) {
        const size_t got = ReadDirect(out + done, size - done);
        position_ += got;
        return done + got;
      }
      window = Fill(position_);
      if (window->size == 0) break;  // the end of the file, or a read error
    }
    // uses_ grows with every use, so lastUse orders the windows by how recently they served a
    // read.
    window->lastUse = ++uses_;
    const size_t offset = static_cast<size_t>(position_ - window->start);
    // For example, a window starting at 0 with 65536 bytes, position 65000 and 1000 bytes wanted
    // gives take = 536; the loop then looks for a window at 65536.
    const size_t take = std::min(size - done, window->size - offset);
    std::memcpy(out + done, window->data.get() + offset, take);
    done += take;
    position_ += take;
  }
  return done;
}
