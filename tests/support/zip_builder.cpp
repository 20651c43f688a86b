/*
 * Turns Entry descriptions into zip archives with minizip, one entry at a time, and adds small
 * file and process helpers for tests that inspect or alter archives. The Entry factories only set
 * fields. WriteZip maps each field onto zipOpenNewFileInZip4, writes the data and closes the
 * entry. It stops at the first failure but still closes the archive.
 */
#include "support/zip_builder.h"

#include <quazip/zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace test_zip {

Entry File(const QByteArray& name, const QByteArray& data) {
  Entry entry;
  entry.name = name;
  entry.data = data;
  return entry;
}

Entry Folder(const QByteArray& name) {
  Entry entry;
  entry.name = name;
  entry.folder = true;
  return entry;
}

Entry Secret(const QByteArray& name, const QByteArray& data) {
  Entry entry = File(name, data);
  entry.encrypted = true;
  return entry;
}

Entry Unix(const QByteArray& name, const QByteArray& data, uint32_t mode) {
  Entry entry = File(name, data);
  // Host 3 in the high byte marks the entry as made on Unix, and the mode goes in the upper 16
  // bits of the external attributes. A mode whose file-type bits are 040000 is a directory, so
  // Unix(name, "", 040755) gives a folder entry.
  entry.versionMadeBy = (3u << 8) | 30u;
  entry.externalAttributes = mode << 16;
  entry.folder = (mode & 0170000u) == 040000u;
  return entry;
}

// Each non-zero time sets its flag bit (1, 2 or 4) and adds four little-endian bytes, truncated to
// 32 bits. The flags byte and the "UT" tag with a 16-bit little-endian length come first.
// Modification only gives flags 1 and length 5, nine bytes in all.
QByteArray ExtendedTimestamp(int64_t modification, int64_t access, int64_t creation) {
  QByteArray body;
  uint8_t flags = 0;
  const int64_t values[3] = {modification, access, creation};
  for (int i = 0; i < 3; ++i) {
    if (!values[i]) continue;
    flags |= static_cast<uint8_t>(1 << i);
    const uint32_t v = static_cast<uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) body.append(static_cast<char>((v >> (8 * b)) & 0xFF));
  }
  body.prepend(static_cast<char>(flags));
  QByteArray block;
  block.append('U').append('T');
  block.append(static_cast<char>(body.size() & 0xFF)).append(static_cast<char>(body.size() >> 8));
  return block + body;
}

bool WriteZip(const QString& nativePath, const std::vector<Entry>& entries,
              const QByteArray& password) {
  QDir().mkpath(QFileInfo(nativePath).absolutePath());
  QFile file(nativePath);
  zipFile zip = zipOpen(&file, APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const Entry& entry : entries) {
    zip_fileinfo info{};
    const QDate date = entry.time.date();
    const QTime time = entry.time.time();
    // The year goes in whole and the month zero-based, so the default 14 March 2021 is stored as
    // year 2021, month 2.
    info.tmz_date.tm_year = static_cast<uInt>(date.year());
    info.tmz_date.tm_mon = static_cast<uInt>(date.month() - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(date.day());
    info.tmz_date.tm_hour = static_cast<uInt>(time.hour());
    info.tmz_date.tm_min = static_cast<uInt>(time.minute());
    info.tmz_date.tm_sec = static_cast<uInt>(time.second());
    // An explicit value wins. Otherwise 0x10 marks a folder and 0x20 a file, the DOS directory and
    // archive bits.
    info.external_fa = entry.externalAttributes != 0xFFFFFFFF ? entry.externalAttributes
                       : entry.folder                          ? 0x10
                                                               : 0x20;
    // The CRC is computed up front and passed to minizip, which takes it for the header of a
    // traditionally encrypted entry.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(entry.data.constData()),
                            static_cast<uInt>(entry.data.size()));
    // An entry marked encrypted is written without encryption when the password is empty.
    const bool secret = entry.encrypted && !password.isEmpty();
    // Folders and stored entries use method 0 with level 0. All others use raw deflate (negative
    // window bits) at the default level.
    const int method = entry.folder || entry.stored ? 0 : Z_DEFLATED;
    if (zipOpenNewFileInZip4(zip, entry.name.constData(), &info,
                             entry.extraLocal.isEmpty() ? nullptr : entry.extraLocal.constData(),
                             static_cast<uInt>(entry.extraLocal.size()),
                             entry.extraCentral.isEmpty() ? nullptr : entry.extraCentral.constData(),
                             static_cast<uInt>(entry.extraCentral.size()), nullptr, method,
                             method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, 8,
                             Z_DEFAULT_STRATEGY, secret ? password.constData() : nullptr, crc,
                             entry.versionMadeBy, 0) != ZIP_OK) {
      // The entry was never opened, so the loop stops without calling zipCloseFileInZip.
      ok = false;
      break;
    }
    // Empty data needs no write call. A failed write still closes the entry before the loop stops.
    if (!entry.data.isEmpty() &&
        zipWriteInFileInZip(zip, entry.data.constData(), static_cast<unsigned>(entry.data.size())) !=
            ZIP_OK) {
      ok = false;
    }
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    if (!ok) break;
  }
  // Called even after a failure, so the archive is finished and the file closed.
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  return ok;
}

int Run(const QString& program, const QStringList& arguments, const QString& workFolder) {
  QProcess process;
  process.setWorkingDirectory(workFolder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) return -1;
  // Ten seconds to start and ten minutes to finish. A timeout or a crash gives -1 rather than an
  // exit code.
  if (!process.waitForFinished(600000)) return -1;
  if (process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

int64_t FindInFile(const QString& nativePath, const QByteArray& needle) {
  QFile file(nativePath);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  // The whole file is read into memory before the search.
  return file.readAll().indexOf(needle);
}

bool PatchFile(const QString& nativePath, int64_t offset, const QByteArray& bytes) {
  QFile file(nativePath);
  // ReadWrite keeps the rest of the file, so only the given bytes change.
  if (!file.open(QIODevice::ReadWrite)) return false;
  return file.seek(offset) && file.write(bytes) == bytes.size();
}

bool WriteFile(const QString& nativePath, const QByteArray& content) {
  QDir().mkpath(QFileInfo(nativePath).absolutePath());
  QFile file(nativePath);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray ReadFile(const QString& nativePath) {
  QFile file(nativePath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace test_zip
