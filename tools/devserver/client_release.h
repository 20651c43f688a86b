#pragma once
// A real build of the client offered as its own update, so the whole self-update runs locally:
// the programs and data of a version folder (e.g. build/release/next/V8.73) become the
// UPDATETOOLS archive of every tool, and a self-extracting installer that AutoUpdate names.
#include <filesystem>
#include <string>

namespace devserver {

class Store;
struct DataFolder;

// The folder's name is the version ("V8.73"). Returns that version; throws when the folder
// holds no torvane-cli.
std::string OfferClientRelease(const DataFolder& data, Store& store,
                               const std::filesystem::path& folder);

}  // namespace devserver
