#pragma once
// A download mirror on a loopback port for the downloader's tests: files held in memory, one
// byte range answered with 206, and faults per path (error status, cut body, ignored range,
// gzip content encoding, no length). Records every request's headers.
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace test_support {

struct MirrorFaults {
  int status = 0;               // answer this status instead ...
  int statusTimes = -1;         // ... for the next N requests (-1: every request)
  std::int64_t cutAfter = -1;   // close the connection after K body bytes ...
  int cutTimes = -1;            // ... for the next N answers (-1: every answer)
  std::int64_t cutAtOffset = -1;  // every answer stops at this file offset and drops
  bool ignoreRange = false;     // answer 200 with the whole file to a Range request
  bool gzip = false;            // Content-Encoding: gzip, with the encoded length
  bool noLength = false;        // chunked body without Content-Length
};

struct MirrorRequest {
  std::string path;
  std::string range;  // the Range header, empty when none
  std::map<std::string, std::string> headers;  // every request header as received
  int status = 0;     // what the stub answered
};

class MirrorStub {
 public:
  explicit MirrorStub(int port = 0);  // 0: a free port; listening when the constructor returns
  ~MirrorStub();
  MirrorStub(const MirrorStub&) = delete;
  MirrorStub& operator=(const MirrorStub&) = delete;

  int Port() const { return port_; }
  QString Url(const QString& path) const;  // http://127.0.0.1:<port><path>

  void AddFile(const std::string& path, std::string content);
  void SetFaults(const std::string& path, const MirrorFaults& faults);

  std::vector<MirrorRequest> Requests() const;
  std::vector<MirrorRequest> RequestsFor(const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, MirrorFaults> faults_;
  std::vector<MirrorRequest> requests_;
};

// Deterministic bytes that differ from position to position (for byte-for-byte comparisons).
std::string PatternBytes(std::size_t size, unsigned seed = 1);
// gzip encoding of data (RFC 1952).
std::string Gzip(const std::string& data);

}  // namespace test_support
