// The archive reader on arbitrary archives: every entry listed and extracted below a folder
// of its own; then the password extractor on the same bytes, into another folder. Nothing may
// appear beside those two folders.
#include <QDir>
#include <QDirIterator>

#include "fuzz_support.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "update/archive_reader.h"
#include "update/password_extractor.h"
#include "support/fake_clock.h"

namespace {

QString OutFolder() { return fuzz::ProgramFolder() + QStringLiteral("/out"); }

// The damaged-archive and write-failure messages are expected here; they go nowhere.
class SilentBoxes final : public platform::IMessageBox {
 public:
  int Show(const QString&, const QString&, unsigned) override { return 1; }
};

// Write retries wait; the fuzzer must not.
test_support::FakeClock g_clock(test_support::FakeClock::kSystemTime);
SilentBoxes g_boxes;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramFolder();
  platform::SetDriveRoot(QLatin1Char('F'), OutFolder());
  platform::SetMessageBoxes(&g_boxes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::WriteFile(QStringLiteral("in.zip"), fuzz::Bytes(data, size))) return 0;
  QDir(OutFolder()).removeRecursively();
  QDir().mkpath(OutFolder() + QStringLiteral("/dest"));
  QDir().mkpath(OutFolder() + QStringLiteral("/pw"));
  const QString archive = fuzz::ProgramFolder() + QStringLiteral("/in.zip");

  uint32_t error = 0;
  ArchiveHandle* handle = OpenArchive(archive, &error);
  if (handle != nullptr) {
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
  }

  // The encrypted path walks the archive on its own; a package folder named like the entries'
  // top folder lets it lift the destination once, to F:\pw and no higher.
  (void)ExtractWithPassword(archive, QStringLiteral("F:\\pw\\PKG"),
                            QString::fromLatin1(kArchivePassword), nullptr, 0, nullptr,
                            QString());

  QStringList beside = QDir(OutFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                    QDir::Hidden | QDir::System);
  beside.sort();
  if (beside != QStringList{QStringLiteral("dest"), QStringLiteral("pw")}) {
    fuzz::Fail("extraction wrote beside its folders", beside.join(QLatin1Char(',')));
  }
  return 0;
}
