#include "zip_writer.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include <QDateTime>
#include <QString>

namespace devserver {

bool WriteZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries,
              const std::string& password) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const auto temporary = std::filesystem::path(file).concat(".part");
  bool ok = true;
  {
    QuaZip zip(QString::fromStdString(temporary.string()));
    // Sizes and CRC go into the local headers, not a trailing data descriptor: Info-ZIP then
    // checks an encrypted entry's password against its CRC, as for the maker's archives.
    zip.setDataDescriptorWritingEnabled(false);
    if (!zip.open(QuaZip::mdCreate)) return false;
    const QDateTime stamp(QDate(2024, 3, 1), QTime(8, 0));
    for (const auto& entry : entries) {
      const bool directory = !entry.name.empty() && entry.name.back() == '/';
      QuaZipNewInfo info(QString::fromStdString(entry.name));
      info.dateTime = stamp;
      // Unix mode in the high half, the DOS directory bit in the low byte.
      info.externalAttr = directory ? (0040755u << 16) | 0x10u : (0100644u << 16);
      const bool encrypt = !password.empty() && !directory;
      const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(entry.data.data()),
                             static_cast<uInt>(entry.data.size()));
      QuaZipFile out(&zip);
      if (!out.open(QIODevice::WriteOnly, info, encrypt ? password.c_str() : nullptr,
                    static_cast<quint32>(crc), Z_DEFLATED, Z_DEFAULT_COMPRESSION)) {
        ok = false;
        break;
      }
      if (!entry.data.empty() &&
          out.write(entry.data.data(), static_cast<qint64>(entry.data.size())) !=
              static_cast<qint64>(entry.data.size())) {
        ok = false;
      }
      out.close();
      if (out.getZipError() != ZIP_OK) ok = false;
      if (!ok) break;
    }
    zip.close();
    if (zip.getZipError() != ZIP_OK) ok = false;
  }
  if (!ok) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::filesystem::rename(temporary, file, ec);
  return !ec;
}

}  // namespace devserver
