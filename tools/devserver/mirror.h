#pragma once
// Static files of the download mirror and the download folder: Content-Length, a single byte
// range answered with 206 and Content-Range, 416 for a range past the end.
#include <httplib.h>

#include <filesystem>
#include <string>

#include "faults.h"

namespace devserver {

// relative is the part of the URL path below the folder's prefix (already decoded).
void ServeFile(const httplib::Request& req, httplib::Response& res,
               const std::filesystem::path& root, const std::string& relative,
               const FaultDecision& fault);

// root / relative when it stays inside root, else empty.
std::filesystem::path ConfinedPath(const std::filesystem::path& root, const std::string& relative);

}  // namespace devserver
