#pragma once
// The password extractor: reads every entry of an archive (encrypted ones with the archive
// password) into a destination folder. Used when the archive reader meets an encrypted entry
// or when an installed car.bmp comes out empty.
#include <QString>
#include <set>

class IUpdateList;
class WriteBarrier;

// The fixed archive password, passed to minizip as its 8-bit characters.
extern const char kArchivePassword[];

enum PasswordExtractResult : int {
  PX_DONE = 0,      // every entry was written
  PX_STOPPED = -1,  // stop request, card removed, or a file could not be written (box shown)
  PX_BROKEN = -2,   // the archive cannot be read, inflated or fails its CRC (box shown)
};

// Progress goes to the status column of `row`; after the first entry the undo flag is made in
// the destination's top folder (the destination itself while none is known), and again when
// the top folder becomes known. Top folders written by directory entries are added,
// upper-cased, to `topFolders` when given. `packageFolder`, when given, is marked before the
// first write inside it (PackageMark), so the package stays marked even when the destination
// moved up. Every file written is reported to `barrier` when given. Stop request and card
// removal are honoured between entries.
int ExtractWithPassword(const QString& archivePath, const QString& destFolder,
                        const QString& password, IUpdateList* updateList, int row,
                        std::set<QString>* topFolders = nullptr,
                        const QString& packageFolder = QString(),
                        WriteBarrier* barrier = nullptr);
