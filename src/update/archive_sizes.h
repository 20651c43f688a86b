#pragma once
// The archive-size record "Update\Update.db": the full size the server announced for every
// archive in the Update folder, so a partly downloaded archive is resumed only while the
// server still offers the same file. Process-wide; loaded at every start of a job and saved
// when the job's download phase ends.
#include <QString>
#include <QtGlobal>
#include <optional>

void LoadArchiveSizes();   // empties the table, then reads "Update\Update.db" (missing: empty)
bool SaveArchiveSizes();   // ProgramFolder + "\Update\Update.db", created anew; false on failure
// Local paths as the package download names them ("Update\NAME.zip"); compared upper-cased.
std::optional<qint64> RecordedArchiveSize(const QString& localPath);
void RecordArchiveSize(const QString& localPath, qint64 size);
void ClearArchiveSizesForTests();
