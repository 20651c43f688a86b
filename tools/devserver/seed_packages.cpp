/*
 * Describes the demo packages the devserver seeds and builds the contents of their archives.
 * DemoPackages builds the package list once, on first use. ArchivePath gives each package and
 * language its mirror path, which seeding stores as the catalogue's file_path. ArchiveEntries
 * produces the folder tree inside that archive, with a generated badge picture and pseudo-random
 * data files sized per package.
 */
#include "seed_packages.h"

#include <cstdint>
#include <functional>
#include <random>

namespace devserver {
namespace {

// Appends v low byte first, the little-endian order BMP headers use; Put32 writes its low half
// first in the same way.
void Put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void Put32(std::string& s, std::uint32_t v) {
  Put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<std::uint16_t>(v >> 16));
}

// A small 24-bit picture of the make, as the tool shows in its menu: a coloured badge whose
// colour comes from the name, so different makes differ.
std::string Picture(const std::string& name) {
  const int width = 64, height = 40;
  // BMP rows are padded to a multiple of four bytes: 64 pixels times 3 bytes is 192, already a
  // multiple, while a width of 65 would give 195 rounded up to 196.
  const int stride = (width * 3 + 3) & ~3;
  // Only the low 24 bits of the name's hash are used, one byte for each colour channel.
  const auto hue = static_cast<std::uint32_t>(std::hash<std::string>{}(name));
  std::string bmp = "BM";
  // The file size is the 54-byte header plus the pixel data. The fields that follow are the BMP
  // file and info headers, and the positive height means rows are stored bottom row first.
  Put32(bmp, static_cast<std::uint32_t>(54 + stride * height));
  Put32(bmp, 0);
  Put32(bmp, 54);
  Put32(bmp, 40);
  Put32(bmp, width);
  Put32(bmp, height);
  Put16(bmp, 1);
  Put16(bmp, 24);
  Put32(bmp, 0);
  Put32(bmp, static_cast<std::uint32_t>(stride * height));
  Put32(bmp, 2835);
  Put32(bmp, 2835);
  Put32(bmp, 0);
  Put32(bmp, 0);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      // A three-pixel frame gets the same grey byte in every channel. Inside it, two channels vary
      // with x and y, so the badge shows a gradient.
      const bool border = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
      row += static_cast<char>(border ? 0x20 : (hue & 0xFF) ^ (x * 2));
      row += static_cast<char>(border ? 0x20 : ((hue >> 8) & 0xFF) ^ (y * 3));
      row += static_cast<char>(border ? 0x20 : (hue >> 16) & 0xFF);
    }
    row.resize(static_cast<size_t>(stride), '\0');
    bmp += row;
  }
  return bmp;
}

// Reproducible, barely compressible bytes: archives have realistic sizes.
std::string Noise(const std::string& seed, size_t size) {
  // Seeds the generator from the hash of the seed text, so the same seed gives the same bytes
  // within one build. Each byte is the low byte of one draw.
  std::mt19937 engine(static_cast<std::uint32_t>(std::hash<std::string>{}(seed)));
  std::string data(size, '\0');
  for (auto& ch : data) ch = static_cast<char>(engine() & 0xFF);
  return data;
}

// Unknown codes fall back to the code itself.
std::string LanguageName(const std::string& code) {
  if (code == "EN") return "English";
  if (code == "DE") return "Deutsch";
  if (code == "FR") return "Francais";
  return code;
}

// A package below Scan: its archives lie in the card folder's last name and are named after
// the software; the release date is the stamp's.
DemoPackage CardPackage(const std::string& software, const std::string& version,
                        std::vector<std::string> languages, const std::string& sdPath,
                        const std::string& mirrorFolder, const std::string& stamp,
                        const std::string& updateInfo) {
  // The top folder is the text after sdPath's last slash, so Scan/Make/BENZ gives BENZ. With no
  // slash the whole text is kept, so an empty sdPath gives an empty folder that callers then set.
  // The stamp's first eight characters become the date, so 20240410 gives 2024-04-10.
  DemoPackage package;
  package.software = software;
  package.version = version;
  package.languages = std::move(languages);
  package.sdPath = sdPath;
  package.topFolder = sdPath.substr(sdPath.rfind('/') + 1);
  package.mirrorFolder = mirrorFolder;
  package.archiveBase = software;
  package.stamp = stamp;
  package.release = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2);
  package.updateInfo = updateInfo;
  return package;
}

}  // namespace

const std::vector<DemoPackage>& DemoPackages() {
  // Built once, by this lambda on the first call; later calls return the same vector.
  static const std::vector<DemoPackage> packages = [] {
    std::vector<DemoPackage> p;
    // The operating software: its archives hold Scan itself and are named after the model.
    DemoPackage os = CardPackage("OS-SOFTWARE", "V10.20", {"EN", "DE"}, "", "OS/MX808",
                                 "20240301", "New system menu.\nFaster start-up.");
    // The system packages have no card path, so their top folder, archive name and model are set
    // here; the model restricts their catalogue rows to that model.
    os.topFolder = "Scan";
    os.archiveBase = "MX808_SYS_SOFTWARE";
    os.model = "MX808";
    os.marker = false;
    os.dataBytes = 65536;
    p.push_back(os);

    DemoPackage os31 = CardPackage("OS-SOFTWARE", "V8.10", {"EN"}, "", "OS/MX31", "20240115",
                                   "Battery saving mode.");
    os31.topFolder = os.topFolder;
    os31.archiveBase = "MX31_SYS_SOFTWARE";
    os31.model = "MX31";
    os31.marker = false;
    os31.dataBytes = os.dataBytes;
    p.push_back(os31);

    // A make in two languages.
    p.push_back(CardPackage("EOBD", "V10.20", {"EN", "DE"}, "Scan/Make/EOBD", "Make/EOBD",
                            "20240301", "Adds 2024 models.\nReads freeze frames faster."));

    // A package of several archives (one per language), offered in two versions.
    DemoPackage benz = CardPackage("BENZ", "V12.00", {"EN", "DE", "FR"}, "Scan/Make/BENZ",
                                   "Make/BENZ", "20240410",
                                   "Adds the W206 series.\nNew service reset functions.");
    benz.dataBytes = 262144;
    p.push_back(benz);
    DemoPackage benzOld = CardPackage("BENZ", "V11.50", {"EN"}, "Scan/Make/BENZ", "Make/BENZ",
                                      "20231120", "Fixes ABS bleeding on older models.");
    benzOld.dataBytes = 131072;
    p.push_back(benzOld);

    // A make whose archive is encrypted with the archive password.
    DemoPackage toyota = CardPackage("TOYOTA", "V9.30", {"EN"}, "Scan/Make/TOYOTA", "Make/TOYOTA",
                                     "20240220", "Hybrid battery tests.");
    toyota.encrypted = true;
    p.push_back(toyota);

    // A steering-angle-sensor package (listed on the card as SAS_HONDA).
    p.push_back(CardPackage("SAS_HONDA", "V2.10", {"EN"}, "Scan/SAS/HONDA", "SAS/HONDA",
                            "20240105", "Steering angle calibration for 2023 models."));

    // A special function: found on the card by its folder, without car.bmp.
    DemoPackage tpms = CardPackage("TPMS", "V3.05", {"EN"}, "Scan/TPMS", "Function/TPMS",
                                   "20240312", "Sensor relearn for more makes.");
    tpms.marker = false;
    p.push_back(tpms);
    return p;
  }();
  return packages;
}

// For example, the German BENZ V12.00 archive is Make/BENZ/BENZ_V12.00_20240410_DE.zip.
std::string ArchivePath(const DemoPackage& package, const std::string& language) {
  return package.mirrorFolder + "/" + package.archiveBase + "_" + package.version + "_" +
         package.stamp + "_" + language + ".zip";
}

std::vector<ZipEntry> ArchiveEntries(const DemoPackage& package, const std::string& language) {
  const std::string top = package.topFolder + "/";
  // The seed depends only on archive name and version, so all languages of one package share
  // main.dat's bytes, while text.dat differs by language.
  const std::string seed = package.archiveBase + package.version;
  std::vector<ZipEntry> entries;
  // An entry whose name ends in a slash and has no content stands for a folder.
  entries.push_back({top, {}});
  if (package.marker) entries.push_back({top + "car.bmp", Picture(package.software)});
  entries.push_back({top + "version.txt", package.version + "\r\n"});
  entries.push_back({top + language + ".cfg", "[Language]\r\nCode=" + language + "\r\nName=" +
                                                  LanguageName(language) + "\r\nPackage=" +
                                                  package.software + "\r\n"});
  entries.push_back({top + "Data/", {}});
  entries.push_back({top + "Data/main.dat", Noise(seed, package.dataBytes)});
  entries.push_back({top + "Data/" + language + "/", {}});
  // text.dat is a quarter the size of main.dat: 65536 bytes for the V12.00 BENZ package's 262144.
  entries.push_back({top + "Data/" + language + "/text.dat",
                     Noise(seed + language, package.dataBytes / 4)});
  // Only the operating software gets a Language folder with menu texts.
  if (package.software == "OS-SOFTWARE") {
    entries.push_back({top + "Language/", {}});
    entries.push_back({top + "Language/" + language + "/", {}});
    entries.push_back({top + "Language/" + language + "/menu.txt",
                       "Menu texts of the system software (" + LanguageName(language) + ")\r\n"});
  }
  return entries;
}

}  // namespace devserver
