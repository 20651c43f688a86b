#pragma once
// Package download: fetches the archives of one package into the Update working folder,
// resuming partial files whose announced size is on record (archive_sizes.h), and shows size,
// speed and progress in the package's row of the update list. Runs on the update job's thread
// and polls StopRequested and CardRemoved (run_flags.h) between blocks.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class IUpdateList;

enum DownloadResult : int {
  kDownloadDone = 0,         // every address handled, at least one archive fetched or found complete
  kDownloadStopped = 1,      // the user asked to stop
  kDownloadUnreachable = 2,  // an address could not be opened (or gave no 200 and size) ten times
  kDownloadFileError = 3,    // a local file could not be created, opened or written
  kDownloadCardRemoved = 4,  // the card was removed during the transfer
  kDownloadAllFetched = 5,   // every address was skipped: its archive was fetched in this run
};

// addresses: full URLs, one per archive. cardFolder: the row's package folder on the card,
// relative to its root (empty for the operating software). localFiles receives, in address
// order, "Update\<name>" of every archive fetched or found complete; skipped addresses add
// nothing. Writes column 5 (sizes, "|"-joined) and column 6 (speed and percentage) of row.
// An archive is handed over only when all of its announced bytes are in the file.
int DownloadPackage(IUpdateList& list, int row, const QStringList& addresses,
                    const QString& cardFolder, QStringList& localFiles);

// The fetched list of the run: the update job adds the row's card folder followed by each
// local path it fetched; the update page clears it when a run starts.
void ClearFetchedList();
void AddToFetchedList(const QString& entry);
// True when the fetched list holds an archive of the same base name for the same card folder.
bool AlreadyFetched(const QString& cardFolder, const QString& address);

// NAME_V1.00_20180101_EN.zip gives NAMEEN, NAME_V1.00_20180101.zip gives NAME.
QString ArchiveBaseName(const QString& archiveName);

// The header block of a resuming request: the plain block and "Range: bytes=N-".
QString ResumeRequestHeaders(qint64 bytesPresent);
