// Zip entry-name cleaning: whatever the archive names, the cleaned name appended to a folder
// never leaves it. Also the path helpers and the extra-field time reader the extractors use.
#include <QDir>
#include <QRegularExpression>

#include "fuzz_support.h"
#include "platform/path_forms.h"
#include "update/archive_reader.h"
#include "update/archive_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::Bytes(data, size);
  const QString name = CleanEntryName(QString::fromUtf8(bytes));
  if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) {
    fuzz::Fail("cleaned name starts at a root", name);
  }
  // A second character ':' means a drive prefix such as C:, which would point the name outside the
  // folder on Windows.
  if (name.size() >= 2 && name[1] == QLatin1Char(':')) fuzz::Fail("cleaned name has a drive", name);
  static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
  for (const QString& component : name.split(kSeparators)) {
    if (component == QLatin1String("..")) fuzz::Fail("cleaned name climbs", name);
  }
  // Backslashes become slashes before cleanPath, so ".." written either way is resolved; for
  // example "a/../.." cleans to /base and fails.
  QString joined = QStringLiteral("/base/dest/") + name;
  joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString clean = QDir::cleanPath(joined);
  if (clean != QLatin1String("/base/dest") && !clean.startsWith(QLatin1String("/base/dest/"))) {
    fuzz::Fail("cleaned name leaves its folder", name);
  }

  // Latin-1 maps every byte to one character, so the path helpers see all byte values; only
  // crashes count here, and the results are discarded.
  const QString path = QString::fromLatin1(bytes);
  (void)platform::NormaliseSeparators(path);
  (void)platform::LastFolderName(path);
  (void)platform::ParentFolder(path);
  (void)platform::WithoutTrailingSeparators(path);
  (void)archive_util::ParseExtendedTimestamp(bytes);
  // Builds a 16-bit and a 32-bit little-endian value from the first six bytes, e.g. 01 02 gives
  // 0x0201; the top byte is widened to uint32_t so the shift by 24 cannot overflow an int.
  if (size >= 8) {
    (void)EntryAttributes(data[0] | data[1] << 8, data[2] | data[3] << 8 | data[4] << 16 |
                                                      static_cast<uint32_t>(data[5]) << 24);
  }
  return 0;
}
