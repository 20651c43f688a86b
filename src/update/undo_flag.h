#pragma once
// The undo flag: an empty "ks_undo_flag.txt" in a package folder marks an installation that
// did not finish. Every reader of installed versions treats a marked package as not installed.
// Folders are Windows-form paths (see platform/paths.h).
#include <QString>

void SetUndoFlag(const QString& folder);    // create or truncate; failure ignored
void ClearUndoFlag(const QString& folder);  // delete; failure ignored
bool IsUndoFlagSet(const QString& folder);  // the flag file can be opened for reading
// Installed version number for the verification pass; 0 for a marked or version-less package.
// For the operating software, folder is the card root and the version comes from Scan\version.txt.
double ReadInstalledVersion(const QString& folder, bool isOperatingSoftware);
