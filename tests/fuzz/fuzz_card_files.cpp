// The small text files of a card: version.txt (system and package), link.txt and SN.txt. The
// input is cut into four files by its first three bytes; the card is then read as the
// inventory and the drive scan read it.
#include <QDir>

#include "card/card_drives.h"
#include "card/card_files.h"
#include "card/inventory.h"
#include "fuzz_support.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramFolder();
  platform::SetDriveRoot(QLatin1Char('E'), fuzz::ProgramFolder() + QStringLiteral("/card"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  QByteArray rest = fuzz::Bytes(data + 3, size - 3);
  QByteArray parts[4];
  for (int i = 0; i < 3; ++i) {
    const qsizetype length = std::min<qsizetype>(data[i], rest.size());
    parts[i] = rest.left(length);
    rest.remove(0, length);
  }
  parts[3] = rest;

  QDir(fuzz::ProgramFolder() + QStringLiteral("/card")).removeRecursively();
  fuzz::WriteFile(QStringLiteral("card/Scan/version.txt"), parts[0]);
  fuzz::WriteFile(QStringLiteral("card/Scan/Make/BMW/car.bmp"), "BM");
  fuzz::WriteFile(QStringLiteral("card/Scan/Make/BMW/EN.cfg"), "");
  fuzz::WriteFile(QStringLiteral("card/Scan/Make/BMW/version.txt"), parts[1]);
  fuzz::WriteFile(QStringLiteral("card/Scan/Make/MINI/car.bmp"), "BM");
  fuzz::WriteFile(QStringLiteral("card/Scan/Make/MINI/link.txt"), parts[2]);
  fuzz::WriteFile(QStringLiteral("card/SN.txt"), parts[3]);

  const CardInventory inventory = ReadInventory(QStringLiteral("E:\\"));
  for (const CardPackage& package : inventory.packages) {
    if (package.version.isEmpty()) fuzz::Fail("package without a version", package.path);
  }
  CardDrives drives;
  (void)drives.IdentifyCard(QStringLiteral("E:\\"));

  // The line readers and the number reader on the raw parts.
  for (const QByteArray& part : parts) {
    qsizetype consumed = 0;
    const QString text = QString::fromLatin1(part);
    if (card::ReadDecimal(text, &consumed) && (consumed <= 0 || consumed > text.size())) {
      fuzz::Fail("number read past its text");
    }
    (void)NormaliseVersion(text);
  }
  return 0;
}
