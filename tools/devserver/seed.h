#pragma once
// The data folder and its seeded demo.
//
//   <data>/devserver.sqlite3   accounts, codes, tools, catalogue, feedback, client release
//   <data>/mirror/             the download mirror (archives named as the catalogue's file_path)
//   <data>/download/           the download link folder: kestrin.bin, Installer.exe
//   <data>/outbox/             mails the service "sent"
#include <filesystem>
#include <string>

namespace devserver {

class Store;

struct DataFolder {
  explicit DataFolder(const std::filesystem::path& root);
  std::filesystem::path root, database, mirror, download, outbox;
};

// Removes everything the devserver made in the folder (database, mirror, download, outbox).
void ResetData(const DataFolder& data);

// Creates the folders and the schema; on a database that was never seeded adds the demo
// accounts, tools and catalogue; writes every seeded archive that is missing from the mirror.
void SeedData(const DataFolder& data, Store& store);

// The link file the client fetches from the download folder: link.cfg text whose [download]
// Server is this mirror.
void WriteLinkFile(const DataFolder& data, const std::string& mirrorBase);

// The archive password of the maker's encrypted packages.
inline constexpr const char* kArchivePassword = "quillbrookx_Arc$%^";

}  // namespace devserver
