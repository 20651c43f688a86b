/*
 * Turns a slice of a string or of a regular file into an httplib response body under the request's
 * fault decision. Gzip replaces the slice with its compressed form in memory. The content provider
 * then paces blocks to a byte rate and can stop after cutAfter bytes, short of the announced
 * Content-Length. Both sources implement ByteSource with offset reads, so the provider reads only
 * what it sends. DropConnection finds the request's socket among the process's descriptors and
 * shuts it down.
 */
#include "transfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace devserver {
namespace {

// Reads past the end return 0, and a read near the end is trimmed to the bytes that remain.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string data) : data_(std::move(data)) {}
  std::uint64_t Size() const override { return data_.size(); }
  size_t Read(std::uint64_t offset, char* buffer, size_t n) override {
    if (offset >= data_.size()) return 0;
    n = std::min<size_t>(n, data_.size() - offset);
    std::copy_n(data_.data() + offset, n, buffer);
    return n;
  }

 private:
  std::string data_;
};

// Owns the descriptor and closes it on destruction. Its size is fixed when the file is opened, so
// a file that later shrinks shows up as short reads rather than as a smaller Size.
class DiskSource final : public ByteSource {
 public:
  DiskSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~DiskSource() override { ::close(fd_); }
  std::uint64_t Size() const override { return size_; }
  size_t Read(std::uint64_t offset, char* buffer, size_t n) override {
    // pread leaves the file offset alone, so reads at any offset need no seek. Errors and end of
    // file both give 0.
    const ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// The slice compressed as one gzip member.
std::string Gzip(ByteSource& source, std::uint64_t offset, std::uint64_t length) {
  z_stream z{};
  // Window bits of 15 + 16 make zlib write a gzip header and trailer. A failed init yields an
  // empty string, which SendBody sends as an empty body.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  std::string out;
  std::vector<char> in(65536);
  std::vector<char> buffer(65536);
  std::uint64_t done = 0;
  int flush = Z_NO_FLUSH;
  do {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(in.size(), length - done));
    const size_t got = want ? source.Read(offset + done, in.data(), want) : 0;
    done += got;
    // The last block, or a read that returns 0 before the slice is done, switches to Z_FINISH, so
    // the member is closed even when the source ends early.
    flush = (got == 0 || done >= length) ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(got);
    // Output is drained for as long as deflate fills the whole buffer. A partly filled buffer
    // means deflate wants more input or, under Z_FINISH, has finished.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

// Any family other than IPv4 or IPv6 gives -1, so such a socket never matches a request's port.
int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

}  // namespace

std::unique_ptr<ByteSource> StringSource(std::string data) {
  return std::make_unique<MemorySource>(std::move(data));
}

std::unique_ptr<ByteSource> FileSource(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<DiskSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

void SendBody(httplib::Response& res, std::shared_ptr<ByteSource> source, std::uint64_t offset,
              std::uint64_t length, const std::string& contentType, const FaultDecision& fault) {
  // The whole slice is compressed up front, so the length announced below is the compressed size,
  // and the rate and cut apply to compressed bytes.
  if (fault.gzip) {
    source = StringSource(Gzip(*source, offset, length));
    offset = 0;
    length = source->Size();
    res.set_header("Content-Encoding", "gzip");
  }
  if (length == 0) {
    res.set_content("", contentType);
    return;
  }
  // Held through a shared_ptr so that every copy of the provider lambda shares one start time and
  // one buffer.
  struct State {
    std::shared_ptr<ByteSource> source;
    std::uint64_t offset, length;
    std::int64_t rate, cutAfter;
    std::chrono::steady_clock::time_point start;
    bool started = false;
    std::vector<char> buffer;
  };
  auto state = std::make_shared<State>(
      State{std::move(source), offset, length, fault.rate, fault.cutAfter, {}, false, {}});
  size_t block = 65536;
  // With a rate set, a block is a twentieth of a second's worth of bytes, clamped to 512..65536.
  // For example, rate 4000 gives 200, which is raised to 512; rate 200000 gives 10000.
  if (fault.rate > 0) block = static_cast<size_t>(std::clamp<std::int64_t>(fault.rate / 20, 512, 65536));
  state->buffer.resize(block);

  res.set_content_provider(
      static_cast<size_t>(length), contentType,
      [state](size_t sent, size_t remaining, httplib::DataSink& sink) {
        // The clock starts at the first provider call, not in SendBody, so pacing is measured from
        // the first block.
        if (!state->started) {
          state->started = true;
          state->start = std::chrono::steady_clock::now();
        }
        size_t n = std::min(remaining, state->buffer.size());
        // A cut at or beyond the full length could never trigger, so it is ignored.
        const bool cutting =
            state->cutAfter >= 0 && static_cast<std::uint64_t>(state->cutAfter) < state->length;
        if (cutting) {
          if (sent >= static_cast<std::uint64_t>(state->cutAfter)) return false;
          // Trims the last block so it ends exactly at cutAfter. For example, cutAfter 1000 with
          // 900 already sent allows 100 more bytes.
          n = std::min<size_t>(n, static_cast<size_t>(state->cutAfter - static_cast<std::int64_t>(sent)));
        }
        n = state->source->Read(state->offset + sent, state->buffer.data(), n);
        if (n == 0) return false;  // the file shrank under us: end short rather than pad
        // Sleeps until the moment by which sent + n bytes are due at the rate, so the average rate
        // holds however long each write takes. For example, at 1000 bytes/s, byte 512 is due 512
        // ms after the start.
        if (state->rate > 0) {
          const auto due = state->start + std::chrono::microseconds(
                                              static_cast<std::int64_t>((sent + n) * 1000000.0 /
                                                                        state->rate));
          std::this_thread::sleep_until(due);
        }
        if (!sink.write(state->buffer.data(), n)) return false;
        // Returning false once the cut is reached ends the stream short of the announced length.
        if (cutting && sent + n >= static_cast<std::uint64_t>(state->cutAfter)) return false;
        return true;
      });
}

void DropConnection(const httplib::Request& req) {
  // httplib does not hand out the socket; find it by the connection's two ports.
  std::error_code ec;
  // Walks the process's descriptors by their names under /proc/self/fd. If the directory cannot be
  // opened, ec is set and the loop does nothing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
      continue;
    }
    // Matches on ports only, not addresses. The first socket whose local and peer ports equal the
    // request's is shut down, which ends the connection without closing the descriptor httplib
    // still holds.
    if (PortOf(local) == req.local_port && PortOf(peer) == req.remote_port) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

}  // namespace devserver
