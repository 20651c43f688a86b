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

// Keeps a package folder marked while it is written. The flag is made before the first write
// inside the folder and flushed to the card with the folder's entries, so that no file of the
// package can reach the card ahead of its mark (the kernel writes back in any order); after
// that the flag, empty and in place, is left alone instead of being rewritten for every entry.
class PackageMark {
 public:
  explicit PackageMark(const QString& packageFolder);  // empty: marks nothing
  // `target`: the Windows-form path about to be written (file or folder).
  void BeforeWriting(const QString& target);
  // Marks the folder now if it exists (before its old contents are removed).
  void MarkExisting();

 private:
  void Mark(bool createFolder);
  QString folder_;
  QString prefix_;  // folder with separators normalised and one trailing backslash
  bool marked_ = false;
};

// Flushes a folder's entries to the card (a flag made or removed in it). False on failure.
bool SyncFolderEntries(const QString& folder);
