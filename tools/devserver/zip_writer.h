#pragma once
// Real zip archives for the mirror, written with QuaZip (the minizip the client reads with).
#include <filesystem>
#include <string>
#include <vector>

namespace devserver {

struct ZipEntry {
  std::string name;  // "/" separated; a directory entry ends in "/"
  std::string data;
};

// Deflated entries with fixed times. A non-empty password encrypts every file entry with the
// traditional zip scheme. The archive appears under its name only when complete.
bool WriteZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries,
              const std::string& password = {});

}  // namespace devserver
