#pragma once
// Sending a response body under the fault decision of its request: rate limit, a cut after K
// bytes (the connection closes short of the announced Content-Length), gzip encoding, and
// closing the connection without any answer.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "faults.h"

namespace devserver {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to n bytes at offset; returns the count, 0 at the end or on error.
  virtual size_t Read(std::uint64_t offset, char* buffer, size_t n) = 0;
};

std::unique_ptr<ByteSource> StringSource(std::string data);
// nullptr when the file cannot be opened.
std::unique_ptr<ByteSource> FileSource(const std::filesystem::path& file);

// The bytes [offset, offset + length) of source become the body of res. With gzip the slice is
// compressed first and "Content-Encoding: gzip" is set.
void SendBody(httplib::Response& res, std::shared_ptr<ByteSource> source, std::uint64_t offset,
              std::uint64_t length, const std::string& contentType, const FaultDecision& fault);

// Closes the client's connection at once, so that it sees no answer at all.
void DropConnection(const httplib::Request& req);

}  // namespace devserver
