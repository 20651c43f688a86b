#include "mirror.h"

#include <optional>

#include "transfer.h"

namespace devserver {
namespace {

std::string ContentType(const std::filesystem::path& file) {
  auto ext = file.extension().string();
  for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// nullopt: answer the whole file; a range with length 0: not satisfiable.
std::optional<ByteRange> PickRange(const httplib::Ranges& ranges, std::uint64_t size) {
  // Several ranges would need a multipart answer; a server may answer those with the whole file.
  if (ranges.size() != 1) return std::nullopt;
  const auto [first, last] = ranges.front();
  if (first < 0) {  // "bytes=-N": the last N bytes
    if (last <= 0 || size == 0) return ByteRange{};
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(last), size);
    return ByteRange{size - n, n};
  }
  const auto start = static_cast<std::uint64_t>(first);
  if (start >= size) return ByteRange{};
  if (last >= 0 && last < first) return std::nullopt;  // not a valid range: ignore it
  const std::uint64_t end =
      last < 0 ? size - 1 : std::min<std::uint64_t>(static_cast<std::uint64_t>(last), size - 1);
  return ByteRange{start, end - start + 1};
}

}  // namespace

std::filesystem::path ConfinedPath(const std::filesystem::path& root, const std::string& relative) {
  if (relative.find('\0') != std::string::npos) return {};
  const std::filesystem::path rel(relative);
  for (const auto& part : rel) {
    if (part == "..") return {};
  }
  if (rel.is_absolute()) return {};
  return root / rel;
}

void ServeFile(const httplib::Request& req, httplib::Response& res,
               const std::filesystem::path& root, const std::string& relative,
               const FaultDecision& fault) {
  // httplib would apply the Range header again on its own (and gets a range past the end
  // wrong); ranges are answered here. The request object is ours for this call.
  auto& ranges = const_cast<httplib::Request&>(req).ranges;
  const httplib::Ranges asked = std::move(ranges);
  ranges.clear();

  const auto file = ConfinedPath(root, relative);
  std::shared_ptr<ByteSource> source = file.empty() ? nullptr : FileSource(file);
  if (!source) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    return;
  }
  const std::uint64_t size = source->Size();
  const std::string type = ContentType(file);

  std::optional<ByteRange> range;
  if (!asked.empty() && !fault.ignoreRange && !fault.gzip) range = PickRange(asked, size);
  if (!fault.ignoreRange) res.set_header("Accept-Ranges", "bytes");
  if (range && range->length == 0) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (range) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                        std::to_string(range->first + range->length - 1) + "/" +
                                        std::to_string(size));
    SendBody(res, std::move(source), range->first, range->length, type, fault);
    return;
  }
  res.status = 200;
  SendBody(res, std::move(source), 0, size, type, fault);
}

}  // namespace devserver
