#pragma once
// The demo catalogue: which packages exist, and what their archives hold.
#include <string>
#include <vector>

#include "zip_writer.h"

namespace devserver {

struct DemoPackage {
  std::string software;       // the catalogue's "software"
  std::string version;        // "V10.20"
  std::vector<std::string> languages;  // one archive per language
  std::string sdPath;         // folder on the card, "/" separated; empty for the system
  std::string topFolder;      // the one folder every entry of the archive lies in
  std::string mirrorFolder;   // below the mirror root
  std::string archiveBase;    // archives are <base>_<version>_<stamp>_<language>.zip
  std::string stamp;          // "20240301"
  std::string release;        // shown in the update list
  std::string updateInfo;
  std::string model;          // only for this model; empty: every model
  bool encrypted = false;     // every entry under the archive password
  bool marker = true;         // holds car.bmp (special functions are found without it)
  size_t dataBytes = 16384;   // size of the package's data file
};

const std::vector<DemoPackage>& DemoPackages();

// Path of one archive below the mirror root, "/" separated.
std::string ArchivePath(const DemoPackage& package, const std::string& language);

// The entries of one language's archive, in the package folder layout of the card.
std::vector<ZipEntry> ArchiveEntries(const DemoPackage& package, const std::string& language);

}  // namespace devserver
