/*
 * Serves in-memory files over loopback HTTP with one catch-all GET handler on a background thread.
 * Under the mutex, each request looks up its file and fault rule and spends one use of any counted
 * fault. It then chooses 404, the fault status, 416, 206 or 200, and records the request. The body
 * is streamed by a content provider that may stop short of the announced length. AddFile and
 * SetFaults share the same mutex and may be called while requests are served.
 */
#include "support/mirror_stub.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace test_support {
namespace {

// Parses "bytes=N-" (the only form the client sends); -1 when absent or another form.
std::int64_t RangeStart(const std::string& header) {
  // Example: "bytes=100-" gives 100; "bytes=0-99" gives -1 because the dash is not last, and
  // "bytes=-5" gives -1 because the dash comes first.
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return -1;
  const std::string rest = header.substr(prefix.size());
  const size_t dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 != rest.size()) return -1;
  try {
    return std::stoll(rest.substr(0, dash));
  } catch (...) {
    return -1;
  }
}

// Consumes one use of a counted fault; -1 means every time.
bool Take(int& times) {
  // 0 refuses; 3 answers yes and leaves 2; -1 answers yes and stays -1.
  if (times == 0) return false;
  if (times > 0) --times;
  return true;
}

}  // namespace

MirrorStub::MirrorStub(int port) : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // The stub answers ranges itself; httplib must not apply them a second time.
    const_cast<httplib::Request&>(req).ranges.clear();

    MirrorRequest record;
    record.path = req.path;
    record.range = req.get_header_value("Range");
    for (const auto& [name, value] : req.headers) record.headers[name] = value;

    std::string content;
    MirrorFaults fault;
    bool found = false;
    int status = 0;
    bool cut = false;
    {
      std::lock_guard lock(mutex_);
      const auto file = files_.find(req.path);
      found = file != files_.end();
      if (found) content = file->second;
      auto rule = faults_.find(req.path);
      if (rule != faults_.end()) {
        // The copy keeps the settings for use outside the lock, while the counts are spent on the
        // stored rule.
        fault = rule->second;
        if (fault.status != 0 && Take(rule->second.statusTimes)) status = fault.status;
        // A cut is counted only when no status fault answered this request, so an error answer
        // does not use up a cut.
        if (status == 0 && fault.cutAfter >= 0) cut = Take(rule->second.cutTimes);
      }
    }

    // A missing file answers 404 even with a status fault, though that fault's count was already
    // spent above.
    if (!found || status != 0) {
      res.status = found ? status : 404;
      res.set_content("no such file", "text/plain");
      record.status = res.status;
      std::lock_guard lock(mutex_);
      requests_.push_back(record);
      return;
    }

    std::int64_t offset = 0;
    // A gzip answer ignores Range and cutAtOffset and always sends the whole encoded file with
    // 200.
    if (fault.gzip) {
      content = Gzip(content);
      res.set_header("Content-Encoding", "gzip");
      res.status = 200;
    } else {
      const std::int64_t start = fault.ignoreRange ? -1 : RangeStart(record.range);
      // A start equal to the size still passes; for a 10-byte file "bytes=11-" gets 416.
      if (start > static_cast<std::int64_t>(content.size())) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(content.size()));
        record.status = 416;
        std::lock_guard lock(mutex_);
        requests_.push_back(record);
        return;
      }
      if (start >= 0) {
        offset = start;
        res.status = 206;
        // For a 10-byte file and "bytes=4-" this sends "bytes 4-9/10" and a 6-byte body.
        res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                            std::to_string(content.size() - 1) + "/" +
                                            std::to_string(content.size()));
      } else {
        res.status = 200;
      }
    }
    record.status = res.status;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(record);
    }

    // Shared so the provider lambdas, which httplib runs after the handler returns, keep the body
    // alive.
    auto body = std::make_shared<std::string>(content.substr(static_cast<size_t>(offset)));
    std::int64_t limit = static_cast<std::int64_t>(body->size());
    // cutAfter counts body bytes, while cutAtOffset counts file offsets: with cutAtOffset 100, a
    // request from 60 gets 40 bytes and one from 120 gets none.
    if (cut) limit = std::min(limit, fault.cutAfter);
    if (fault.cutAtOffset >= 0 && !fault.gzip)
      limit = std::min(limit, std::max<std::int64_t>(0, fault.cutAtOffset - offset));
    const bool endEarly = limit < static_cast<std::int64_t>(body->size());
    // Returning false makes httplib drop the connection; each call writes at most 64 KiB.
    auto writer = [body, limit, endEarly](size_t from, httplib::DataSink& sink) {
      if (static_cast<std::int64_t>(from) >= limit) {
        if (endEarly) return false;  // drop the connection short of the announced length
        return true;
      }
      const size_t n = std::min<size_t>(65536, static_cast<size_t>(limit) - from);
      return sink.write(body->data() + from, n);
    };
    if (body->empty() && !fault.noLength) {
      res.set_content(std::string(), "application/zip");  // a provider of 0 bytes sends no length
    } else if (fault.noLength) {
      // At the limit, an uncut chunked body ends with sink.done(), while a cut one drops the
      // connection without the final chunk.
      res.set_chunked_content_provider(
          "application/zip", [writer, limit, endEarly](size_t from, httplib::DataSink& sink) {
            if (static_cast<std::int64_t>(from) >= limit) {
              if (endEarly) return false;
              sink.done();
              return true;
            }
            return writer(from, sink);
          });
    } else {
      // Content-Length is the full body size even when the limit is smaller, so a cut client sees
      // a short body.
      res.set_content_provider(body->size(), "application/zip",
                               [writer](size_t from, size_t, httplib::DataSink& sink) {
                                 return writer(from, sink);
                               });
    }
  });
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  // A failed bind leaves port_ at 0 or below; throwing here happens before the listening thread
  // exists.
  if (port_ <= 0) throw std::runtime_error("mirror stub cannot listen");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing before the accept loop runs: wait for it, or a short test hangs.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MirrorStub::~MirrorStub() {
  // stop() ends the accept loop so the join can return.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

QString MirrorStub::Url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void MirrorStub::AddFile(const std::string& path, std::string content) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(content);
}

void MirrorStub::SetFaults(const std::string& path, const MirrorFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_[path] = faults;
}

std::vector<MirrorRequest> MirrorStub::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<MirrorRequest> MirrorStub::RequestsFor(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<MirrorRequest> out;
  for (const auto& request : requests_)
    if (request.path == path) out.push_back(request);
  return out;
}

// Each step advances a 32-bit linear congruential state, wrapping as unsigned arithmetic, and
// keeps its top 8 bits; the same size and seed always give the same bytes.
std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string Gzip(const std::string& data) {
  z_stream stream{};
  // zlib's window bits of 15 plus 16 select the gzip wrapper instead of the zlib one.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // The output is sized from deflateBound plus a margin so that one Z_FINISH call can complete; it
  // is trimmed to total_out afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // The stream is released before the result is checked, so a failure does not leave it allocated.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace test_support
