#include "seed_packages.h"

#include <cstdint>
#include <functional>
#include <random>

namespace devserver {
namespace {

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
  const int stride = (width * 3 + 3) & ~3;
  const auto hue = static_cast<std::uint32_t>(std::hash<std::string>{}(name));
  std::string bmp = "BM";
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
  std::mt19937 engine(static_cast<std::uint32_t>(std::hash<std::string>{}(seed)));
  std::string data(size, '\0');
  for (auto& ch : data) ch = static_cast<char>(engine() & 0xFF);
  return data;
}

std::string LanguageName(const std::string& code) {
  if (code == "EN") return "English";
  if (code == "DE") return "Deutsch";
  if (code == "FR") return "Francais";
  return code;
}

}  // namespace

const std::vector<DemoPackage>& DemoPackages() {
  static const std::vector<DemoPackage> packages = [] {
    std::vector<DemoPackage> p;
    DemoPackage os;
    os.software = "OS-SOFTWARE";
    os.version = "V10.20";
    os.languages = {"EN", "DE"};
    os.topFolder = "Scan";
    os.mirrorFolder = "OS/MX808";
    os.archiveBase = "MX808_SYS_SOFTWARE";
    os.stamp = "20240301";
    os.release = "2024-03-01";
    os.updateInfo = "New system menu.\nFaster start-up.";
    os.model = "MX808";
    os.marker = false;
    os.dataBytes = 65536;
    p.push_back(os);

    DemoPackage os31 = os;
    os31.version = "V8.10";
    os31.languages = {"EN"};
    os31.mirrorFolder = "OS/MX31";
    os31.archiveBase = "MX31_SYS_SOFTWARE";
    os31.stamp = "20240115";
    os31.release = "2024-01-15";
    os31.updateInfo = "Battery saving mode.";
    os31.model = "MX31";
    p.push_back(os31);

    // A make in two languages.
    DemoPackage eobd;
    eobd.software = "EOBD";
    eobd.version = "V10.20";
    eobd.languages = {"EN", "DE"};
    eobd.sdPath = "Scan/Make/EOBD";
    eobd.topFolder = "EOBD";
    eobd.mirrorFolder = "Make/EOBD";
    eobd.archiveBase = "EOBD";
    eobd.stamp = "20240301";
    eobd.release = "2024-03-01";
    eobd.updateInfo = "Adds 2024 models.\nReads freeze frames faster.";
    p.push_back(eobd);

    // A package of several archives (one per language), offered in two versions.
    DemoPackage benz;
    benz.software = "BENZ";
    benz.version = "V12.00";
    benz.languages = {"EN", "DE", "FR"};
    benz.sdPath = "Scan/Make/BENZ";
    benz.topFolder = "BENZ";
    benz.mirrorFolder = "Make/BENZ";
    benz.archiveBase = "BENZ";
    benz.stamp = "20240410";
    benz.release = "2024-04-10";
    benz.updateInfo = "Adds the W206 series.\nNew service reset functions.";
    benz.dataBytes = 262144;
    p.push_back(benz);
    DemoPackage benzOld = benz;
    benzOld.version = "V11.50";
    benzOld.languages = {"EN"};
    benzOld.stamp = "20231120";
    benzOld.release = "2023-11-20";
    benzOld.updateInfo = "Fixes ABS bleeding on older models.";
    benzOld.dataBytes = 131072;
    p.push_back(benzOld);

    // A make whose archive is encrypted with the archive password.
    DemoPackage toyota;
    toyota.software = "TOYOTA";
    toyota.version = "V9.30";
    toyota.languages = {"EN"};
    toyota.sdPath = "Scan/Make/TOYOTA";
    toyota.topFolder = "TOYOTA";
    toyota.mirrorFolder = "Make/TOYOTA";
    toyota.archiveBase = "TOYOTA";
    toyota.stamp = "20240220";
    toyota.release = "2024-02-20";
    toyota.updateInfo = "Hybrid battery tests.";
    toyota.encrypted = true;
    p.push_back(toyota);

    // A steering-angle-sensor package (listed on the card as SAS_HONDA).
    DemoPackage sas;
    sas.software = "SAS_HONDA";
    sas.version = "V2.10";
    sas.languages = {"EN"};
    sas.sdPath = "Scan/SAS/HONDA";
    sas.topFolder = "HONDA";
    sas.mirrorFolder = "SAS/HONDA";
    sas.archiveBase = "SAS_HONDA";
    sas.stamp = "20240105";
    sas.release = "2024-01-05";
    sas.updateInfo = "Steering angle calibration for 2023 models.";
    p.push_back(sas);

    // A special function: found on the card by its folder, without car.bmp.
    DemoPackage tpms;
    tpms.software = "TPMS";
    tpms.version = "V3.05";
    tpms.languages = {"EN"};
    tpms.sdPath = "Scan/TPMS";
    tpms.topFolder = "TPMS";
    tpms.mirrorFolder = "Function/TPMS";
    tpms.archiveBase = "TPMS";
    tpms.stamp = "20240312";
    tpms.release = "2024-03-12";
    tpms.updateInfo = "Sensor relearn for more makes.";
    tpms.marker = false;
    p.push_back(tpms);
    return p;
  }();
  return packages;
}

std::string ArchivePath(const DemoPackage& package, const std::string& language) {
  return package.mirrorFolder + "/" + package.archiveBase + "_" + package.version + "_" +
         package.stamp + "_" + language + ".zip";
}

std::vector<ZipEntry> ArchiveEntries(const DemoPackage& package, const std::string& language) {
  const std::string top = package.topFolder + "/";
  const std::string seed = package.archiveBase + package.version;
  std::vector<ZipEntry> entries;
  entries.push_back({top, {}});
  if (package.marker) entries.push_back({top + "car.bmp", Picture(package.software)});
  entries.push_back({top + "version.txt", package.version + "\r\n"});
  entries.push_back({top + language + ".cfg", "[Language]\r\nCode=" + language + "\r\nName=" +
                                                  LanguageName(language) + "\r\nPackage=" +
                                                  package.software + "\r\n"});
  entries.push_back({top + "Data/", {}});
  entries.push_back({top + "Data/main.dat", Noise(seed, package.dataBytes)});
  entries.push_back({top + "Data/" + language + "/", {}});
  entries.push_back({top + "Data/" + language + "/text.dat",
                     Noise(seed + language, package.dataBytes / 4)});
  if (package.software == "OS-SOFTWARE") {
    entries.push_back({top + "Language/", {}});
    entries.push_back({top + "Language/" + language + "/", {}});
    entries.push_back({top + "Language/" + language + "/menu.txt",
                       "Menu texts of the system software (" + LanguageName(language) + ")\r\n"});
  }
  return entries;
}

}  // namespace devserver
