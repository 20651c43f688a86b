/*
 * Publishes a built client folder as the served release. It zips every regular file under the
 * folder into a Client archive in the mirror, then wraps that archive in a self-extracting shell
 * installer in the download folder. Finally it replaces the UPDATETOOLS catalogue entry and the
 * Torvane client_release row so both point at the new files. The folder's last name is the
 * version, so ".../V8.73" gives "V8.73".
 */
#include "client_release.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "seed.h"
#include "store.h"
#include "zip_writer.h"

namespace devserver {
namespace {

// Reads the whole file as raw bytes. An unreadable file yields an empty string rather than an
// error.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
  // Parent folders are created first. A failed open or write is detected from the stream state
  // after writing.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A script for a portable copy: it unpacks the archive appended to it into the copy's Update
// folder and hands it to the copy's torvane-updater, which swaps the version and starts the
// client again. Its only parameter is the program folder, as the client passes it.
std::string Installer(const std::string& version, const std::string& archive) {
  // tail -c takes the archive's exact byte count from the end of the script, so the archive must
  // be appended last and unchanged. The script text's own length does not matter.
  std::ostringstream script;
  script << "#!/bin/sh\n"
         << "# Torvane " << version << " for a portable copy, served by torvane-devserver.\n"
         << "set -e\n"
         << "folder=${1:-.}\n"
         << "archive=\"$folder/Update/UPDATETOOLS_" << version << "_installer.zip\"\n"
         << "tail -c " << archive.size() << " \"$0\" > \"$archive\"\n"
         << "exec \"$folder/torvane-updater\" --home \"$folder\" KS_helpwith \"$archive\""
         << " --restart torvane\n";
  return script.str() + archive;
}

}  // namespace

std::string OfferClientRelease(const DataFolder& data, Store& store,
                               const std::filesystem::path& folder) {
  std::filesystem::path normal = std::filesystem::absolute(folder).lexically_normal();
  // A trailing separator leaves an empty filename, so the code steps up once to still reach the
  // version folder.
  if (normal.filename().empty()) normal = normal.parent_path();  // "…/V8.73/"
  const std::string version = normal.filename();
  // A release needs a torvane-cli file in the folder and a folder name starting with 'V';
  // otherwise nothing is written.
  if (!std::filesystem::is_regular_file(folder / "torvane-cli") || version.empty() ||
      version[0] != 'V') {
    throw std::runtime_error("no client release in " + folder.string());
  }
  std::vector<ZipEntry> entries;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    // Entry names are relative with forward slashes, for example "lib/x.so" for folder/lib/x.so.
    entries.push_back({std::filesystem::relative(item.path(), folder).generic_string(),
                       ReadAll(item.path())});
  }
  const std::string archivePath = "Client/UPDATETOOLS_" + version + "_20261213_EN.zip";
  if (!WriteZip(data.mirror / archivePath, entries)) {
    throw std::runtime_error("cannot write the client archive");
  }
  const std::string installer = "torvane-install-" + version + ".sh";
  // The installer embeds the archive read back from the mirror, so the catalogue download and the
  // installer carry the same bytes.
  WriteAll(data.download / installer, Installer(version, ReadAll(data.mirror / archivePath)));

  // Deleting before inserting keeps a single UPDATETOOLS entry and a single Torvane release row,
  // whatever earlier offers left behind.
  store.Execute("DELETE FROM catalogue WHERE software = 'UPDATETOOLS'");
  store.Execute(
      "INSERT INTO catalogue(software, version, language, release, file_path, sd_path, "
      "update_info, is_update, model_id) VALUES('UPDATETOOLS', ?, 'EN', '', ?, 'UPDATETOOLS', ?, "
      "1, NULL)",
      {version, archivePath, "Torvane " + version});
  store.Execute("DELETE FROM client_release WHERE tool_name = 'Torvane'");
  store.Execute("INSERT INTO client_release(tool_name, version, address) VALUES('Torvane', ?, ?)",
                {version, "{download}" + installer});
  return version;
}

}  // namespace devserver
