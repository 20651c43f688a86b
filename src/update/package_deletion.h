#pragma once
// Deletion of installed packages, as the installed-software page does it: the rows the user
// ticked plus their related rows (make aliases from "car_ini.txt", the packages a ticked
// package names in its "friend.txt"), whose folders are then emptied file by file on a worker
// thread. The desktop page and torvane-cli share it. Folders are Windows-form card paths.
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "card/card_types.h"

class IListCells;

// One row of the installed list.
struct InstalledRecord {
  QString folder;     // package folder on the card, or "OS-SOFTWARE"
  QString name;       // display name (InstalledDisplayName)
  QString version;
  QString languages;  // "EN|DE"

  bool operator==(const InstalledRecord&) const = default;
};

// "OS-SOFTWARE" for the operating software; otherwise the folder's last component, with
// "SAS_" in front when the path holds "\SAS\" and "DPF_" when it holds "\DPF\".
QString InstalledDisplayName(const QString& folder);
// The codes, in the language-table order, whose "<code>.cfg" is in the folder, joined with
// "|". The scan is repeated up to 50 times while it finds none.
QString InstalledLanguages(const QString& folder);
// The record the page adds for a package folder and its version.
InstalledRecord MakeInstalledRecord(const QString& folder, const QString& version);
// Records of an inventory, in its order; the operating software keeps the inventory's languages.
std::vector<InstalledRecord> InstalledRecords(const PackageList& packages);

// Rows to delete, ascending and without repeats: the ticked rows, every unticked row whose
// upper-cased name is an alias (aliases: alias -> canonical make, as ReadMakeAliases gives)
// of a ticked row's name, and every row whose upper-cased name occurs in a line of the ticked
// package's "friend.txt". Only lines naming a folder strictly below the package's parent
// count (card::StrictlyBelow); empty, ".", ".." and absolute lines name no row.
std::vector<int> RowsToDelete(const std::vector<InstalledRecord>& records,
                              const std::vector<int>& tickedRows,
                              const std::map<QString, QString>& aliases);

// A package folder that may be emptied: a folder below a card root ("E:\Scan\Make\BMW"); never
// a drive root, the operating software's record or a relative path.
bool IsDeletablePackageFolder(const QString& folder);

// What a deletion left on the card: the number of entries that could not be removed and the
// indices (into the folder list) of the folders that were not emptied.
struct DeletionResult {
  int failures = 0;
  std::vector<size_t> kept;

  bool AllRemoved() const { return kept.empty(); }
};

// The deletion worker. For each folder i, deletes its contents depth first (read-only entries
// made writable, symbolic links removed as links and never followed), calling fileDeleted
// after every file; then deletes list row (rows[i] - removed), since every earlier deletion
// moved the later rows up by one. list may be null. A folder that IsDeletablePackageFolder
// refuses, that cannot be read (gone with a pulled card, or not a folder) or that keeps an
// entry is kept: its row stays and it is named in the result. A folder already gone from a card
// that is still there counts as removed.
DeletionResult DeletePackageFolders(const std::vector<QString>& folders, const std::vector<int>& rows,
                                    IListCells* list, const std::function<void()>& fileDeleted);
