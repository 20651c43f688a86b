// The archive reader on arbitrary archives: every entry listed and extracted below a folder
// of its own; nothing may appear beside that folder.
#include <QDir>
#include <QDirIterator>

#include "fuzz_support.h"
#include "platform/paths.h"
#include "update/archive_reader.h"

namespace {
QString OutFolder() { return fuzz::ProgramFolder() + QStringLiteral("/out"); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramFolder();
  platform::SetDriveRoot(QLatin1Char('F'), OutFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::WriteFile(QStringLiteral("in.zip"), fuzz::Bytes(data, size))) return 0;
  QDir(OutFolder()).removeRecursively();
  QDir().mkpath(OutFolder() + QStringLiteral("/dest"));

  uint32_t error = 0;
  ArchiveHandle* handle = OpenArchive(fuzz::ProgramFolder() + QStringLiteral("/in.zip"), &error);
  if (handle == nullptr) return 0;
  ArchiveEntry entry;
  if (GetEntry(handle, -1, &entry) == AR_OK) {
    const int count = std::min(entry.index, 256);
    for (int i = 0; i < count; ++i) {
      if (GetEntry(handle, i, &entry) != AR_OK) continue;
      if (entry.name.isEmpty()) continue;
      (void)ExtractEntry(handle, i, QStringLiteral("F:\\dest\\") + entry.name);
    }
    // Out of range and repeated reads.
    (void)GetEntry(handle, count, &entry);
    if (count > 0) (void)ExtractEntry(handle, 0, QStringLiteral("F:\\dest\\again"));
  }
  CloseArchive(handle);

  const QStringList beside = QDir(OutFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                          QDir::Hidden | QDir::System);
  if (beside != QStringList{QStringLiteral("dest")}) {
    fuzz::Fail("extraction wrote beside its folder", beside.join(QLatin1Char(',')));
  }
  return 0;
}
