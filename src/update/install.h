#pragma once
// Installation of one package's downloaded archives onto the card.
//
// Called by the install thread once per package. It removes the old installation (unless told
// to keep it), extracts every archive in order with the archive reader, switching to the
// password extractor for encrypted archives, keeps the undo flag "ks_undo_flag.txt" in the
// package folder while an archive is being written, and clears it once the archive is complete.
//
// Before the flag goes, everything an archive wrote is flushed to the card and read back past
// the page cache against the entry's CRC (update/write_barrier.h); the flag's removal is flushed
// before the call returns, so a caller that reports success reports what the card holds.
//
// It reads the run flags StopRequested and CardRemoved (update/run_flags.h) between entries,
// writes its progress to the status column of `row` in `updateList`, shows its failures through
// platform::MessageBoxes(), writes to the card through platform::Card() and waits through
// platform::Clock() (50 ms between attempts to create a blocked file).
#include <QString>
#include <QStringList>
#include <set>

class IUpdateList;

enum InstallResult : int {
  INSTALL_DONE = 0,     // every archive was written; no undo flag remains
  INSTALL_STOPPED = 1,  // stop request, card removed, an archive that cannot be opened, or the
                        // password extractor gave up; the undo flag stays
  INSTALL_FAILED = 2,   // a file could not be written, an archive is damaged, or the card read
                        // back other data than was written; a message box was shown and the
                        // undo flag stays
};

// destFolder: the package folder on the card, Windows form, without a trailing backslash
// ("E:\Scan\Make\BMW"; the card root "E:\" for the operating software). archives: full paths of
// the package's archives, in order. keepOldFiles: skip the removal of the old installation.
// topFolders (optional): receives the upper-cased top folders the password extractor wrote.
int InstallPackageArchives(IUpdateList* updateList, const QString& destFolder, bool keepOldFiles,
                           int row, const QStringList& archives,
                           std::set<QString>* topFolders = nullptr);

// Marker of the operating-software package in an archive path.
inline constexpr char kSystemSoftwareMarker[] = "_SYS_SOFTWARE_";
