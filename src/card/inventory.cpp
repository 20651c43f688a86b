/*
 * Builds the card inventory by walking the Scan folder. ReadInventory first records the operating
 * software from Scan's own version.txt and language files, then Walk recurses through the
 * subfolders. A folder becomes a package when it holds the marker file together with version.txt
 * or link.txt, or when it lies on one of the special-function paths. AddPackageIn builds each
 * record, following link.txt to another folder for the version and dropping packages whose undo
 * flag is set. CollectBackups gathers the .CBF files of each package's savefile folder. Paths
 * travel in pairs: the Windows form for records and the native form for file access.
 */
#include "card/inventory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

#include "card/card_files.h"
#include "card/related_folders.h"
#include "config/config.h"
#include "platform/paths.h"
#include "text/language.h"
#include "card/undo_flag.h"

namespace {

const QString kVersionFile = QStringLiteral("version.txt");
const QString kLinkFile = QStringLiteral("link.txt");
const QString kUndoFile = QStringLiteral("ks_undo_flag.txt");
const QString kSaveFolder = QStringLiteral("savefile");
// Fallback for a package whose version text is missing, malformed or below 5.00; NormaliseVersion
// also returns it.
const QString kNoVersion = QStringLiteral("V5.00");
const QString kNoSystemVersion = QStringLiteral("V0.90");

// A plain substring test on an already upper-cased Windows path, so any folder at or below one of
// these paths matches, including a sibling such as "SCAN\EPB2".
bool IsSpecialFolder(const QString& upperPath) {
  static const QStringList kSpecial = {"SCAN\\EPB", "SCAN\\OILRESET", "SCAN\\TPMS",
                                       "SCAN\\TPS", "SCAN\\BRT",      "SCAN\\DPF"};
  for (const QString& marker : kSpecial) {
    if (upperPath.contains(marker)) return true;
  }
  return false;
}

// Walks LanguageCodes in its own order and keeps each code whose "<code>.cfg" is in the listing,
// so codes A and B present give "A|B"; the result is empty when there are none.
QString Languages(const card::FolderListing& entries) {
  QStringList found;
  for (const QString& code : card::LanguageCodes()) {
    if (card::HasFile(entries, QString(code + QStringLiteral(".cfg")))) found << code;
  }
  return found.join('|');
}

// Native path of a file in a listed folder, spelled as the folder spells it.
QString FileIn(const QString& nativeFolder, const card::FolderListing& entries,
               const QString& name) {
  const card::FolderEntry* entry = card::FindEntry(entries, name);
  return entry ? nativeFolder + '/' + entry->name : QString();
}

// Cuts after whichever separator comes last, so "E:\Scan\Make\Model" gives "Model"; with no
// separator both searches give -1, cut + 1 is 0 and the whole path comes back.
QString LastComponent(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
  return path.mid(cut + 1);
}

void AddPackageIn(const QString& folder, const QString& native,
                  const card::FolderListing& entries, CardInventory& lists) {
  // A package whose own folder holds the undo flag gets no record at all, not even one with a
  // fallback version.
  if (card::HasFile(entries, kUndoFile)) return;  // installation cut short

  CardPackage package;
  package.path = folder;
  package.name = LastComponent(folder);
  // The test matches anywhere in the path, case-insensitively, so every package below SCAN\SAS is
  // listed as "SAS_<folder>".
  if (folder.toUpper().contains(QLatin1String("SCAN\\SAS"))) package.name.prepend("SAS_");
  if (card::HasFile(entries, kVersionFile)) {
    package.version =
        NormaliseVersion(card::ReadFirstNonEmptyLine(FileIn(native, entries, kVersionFile)));
  }
  package.languages = Languages(entries);

  // link.txt names another package folder by a card-relative path. Its first component is looked
  // up in this package's own path to find where the two paths meet.
  const QString line = card::HasFile(entries, kLinkFile)
                           ? card::ReadFirstNonEmptyLine(FileIn(native, entries, kLinkFile))
                           : QString();
  if (!line.isEmpty()) {
    package.link = line;
    // Example: folder "E:\Scan\Make\Pkg" and line "Make\Other" give first = "Make\", found at
    // index 8, so linked = "E:\Scan\" + "Make\Other". When the first component does not occur in
    // the folder, linked stays the folder itself.
    qsizetype cut = line.indexOf('\\');
    if (cut < 0) cut = line.indexOf('/');
    const QString first = (cut < 0 ? line : line.left(cut)) + '\\';
    const qsizetype at = folder.toUpper().indexOf(first.toUpper());
    const QString linked = at >= 0 ? folder.left(at) + line : folder;

    // A flag on the linked folder drops this package as well, even when its own folder is
    // unflagged.
    if (IsUndoFlagSet(linked)) return;
    const QString linkedVersion =
        platform::NativePath(card::JoinPath(linked, kVersionFile));
    // The linked version replaces the package's own. When the linked folder exists but lacks
    // version.txt, the own version is cleared and becomes kNoVersion below. When the linked folder
    // does not exist, the package is dropped.
    if (!linkedVersion.isEmpty() && QFileInfo(linkedVersion).isFile()) {
      package.version = NormaliseVersion(card::ReadFirstNonEmptyLine(linkedVersion));
    } else {
      const QString linkedNative = platform::NativePath(linked);
      if (linkedNative.isEmpty() || !QFileInfo(linkedNative).isDir()) return;
      package.version.clear();
    }
  }
  if (package.version.isEmpty()) package.version = kNoVersion;
  lists.packages.push_back(std::move(package));
}

// Recurses through the savefile tree. Each .CBF file (any case) gives a record of its folder, that
// folder's parent and the file name, so files directly in savefile have the package folder as
// their parent.
void CollectBackups(const QString& folder, const QString& native, CardInventory& lists) {
  card::FolderListing entries;
  if (!card::ListFolder(native, &entries)) return;
  const QString parent = folder.left(folder.lastIndexOf('\\'));
  for (const card::FolderEntry& entry : entries) {
    if (entry.isLink) continue;  // saved reports are plain files on the card itself
    if (entry.isDir) {
      CollectBackups(folder + '\\' + entry.name, native + '/' + entry.name, lists);
    } else if (entry.name.toUpper().endsWith(QLatin1String(".CBF"))) {
      lists.backups.push_back({folder, parent, entry.name});
    }
  }
}

void Walk(const QString& folder, const QString& native, const card::FolderListing& entries,
          const QString& marker, CardInventory& lists) {
  card::FolderListing sub;
  for (const card::FolderEntry& entry : entries) {
    // Links are not followed: a link pointing back up would never end the walk.
    if (!entry.isDir || entry.isLink || entry.name.contains('\\')) continue;
    const QString subFolder = folder + '\\' + entry.name;
    const QString subNative = native + '/' + entry.name;
    // One listing buffer is refilled for each subfolder; the return value of ListFolder is not
    // checked here.
    card::ListFolder(subNative, &sub);

    // Special-function folders are recorded without needing the marker and are never descended
    // into.
    if (IsSpecialFolder(subFolder.toUpper())) {
      AddPackageIn(subFolder, subNative, sub, lists);
      continue;
    }
    // Only folders without the marker are searched deeper, so nothing below a package folder is
    // ever taken as a separate package. The listing is moved out because the shared buffer is
    // refilled on the next pass.
    if (!card::FindEntry(sub, marker)) {
      const card::FolderListing children = std::move(sub);
      Walk(subFolder, subNative, children, marker, lists);
      continue;
    }
    // A folder with the marker but neither version.txt nor link.txt is skipped, together with its
    // saved reports.
    if (!card::HasFile(sub, kVersionFile) && !card::HasFile(sub, kLinkFile)) continue;
    AddPackageIn(subFolder, subNative, sub, lists);
    // The savefile entry must be a real folder, not a link. Its native path uses the entry's own
    // spelling.
    const card::FolderEntry* save = card::FindEntry(sub, kSaveFolder);
    if (save && save->isDir && !save->isLink) {
      CollectBackups(subFolder + '\\' + kSaveFolder, subNative + '/' + save->name, lists);
    }
  }
}

QString CardRoot(const QString& root) {
  // "E:" becomes "E:\"; a root that already ends in either separator is kept as it is.
  return root.endsWith('\\') || root.endsWith('/') ? root : root + '\\';
}

// Removes marker and version files at every depth below native, matching their names in any case.
// Owner write permission is added first so that read-only files can be removed too; failures are
// ignored.
void RemovePackageMarkers(const QString& native) {
  card::FolderListing entries;
  if (!card::ListFolder(native, &entries)) return;
  for (const card::FolderEntry& entry : entries) {
    if (entry.isLink) continue;  // never leave the folder through a link
    const QString path = native + '/' + entry.name;
    if (entry.isDir) {
      RemovePackageMarkers(path);
    } else if (entry.name.compare(kPackageMarker, Qt::CaseInsensitive) == 0 ||
               entry.name.compare(kVersionFile, Qt::CaseInsensitive) == 0) {
      QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
      QFile::remove(path);
    }
  }
}

}  // namespace

// Skips leading lowercase 'v's and then uppercase 'V's, so "vV12" is read but "Vv12" falls back.
// The rest must be one decimal of at least 5.0 consumed completely. The input text is returned
// unchanged, prefix included.
QString NormaliseVersion(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == 'v') ++i;
  while (i < text.size() && text[i] == 'V') ++i;
  const QStringView rest = QStringView(text).mid(i);
  qsizetype consumed = 0;
  const std::optional<double> number = card::ReadDecimal(rest, &consumed);
  if (!number || *number < 5.0 || consumed != rest.size()) return kNoVersion;
  return text;
}

void AddPackage(const QString& folder, CardInventory& lists) {
  const QString native = platform::NativePath(folder);
  card::FolderListing entries;
  // The success of the listing is not checked here, unlike in WalkPackages, which returns at once
  // when the folder cannot be listed.
  card::ListFolder(native, &entries);
  AddPackageIn(folder, native, entries, lists);
}

void WalkPackages(const QString& folder, const QString& marker, CardInventory& lists) {
  const QString native = platform::NativePath(folder);
  card::FolderListing entries;
  if (!card::ListFolder(native, &entries)) return;
  Walk(folder, native, entries, marker, lists);
}

// The operating software is always pushed first, so it sits at index 0 of packages whenever root
// is non-empty.
void ReadInventory(const QString& root, CardInventory& lists, IInventoryObserver* observer) {
  if (root.isEmpty()) return;
  lists.packages.clear();
  lists.backups.clear();
  const QString cardRoot = CardRoot(root);
  const QString scan = cardRoot + QStringLiteral("Scan");
  const QString scanNative = platform::NativePath(scan);
  card::FolderListing scanEntries;
  card::ListFolder(scanNative, &scanEntries);

  CardPackage system;
  system.path = system.name = system.link = kOperatingSoftware;
  // The flag tested here is the one at the card root, not in Scan; a set flag makes the system
  // version fall back to V0.90.
  if (!IsUndoFlagSet(cardRoot)) {
    system.version =
        card::ReadFirstNonEmptyLine(FileIn(scanNative, scanEntries, kVersionFile));
  }
  if (system.version.isEmpty()) system.version = kNoSystemVersion;
  system.languages = Languages(scanEntries);
  lists.packages.push_back(std::move(system));

  // The walk starts from Scan's listing as already read, so Scan itself is never treated as a
  // package.
  Walk(scan, scanNative, scanEntries, kPackageMarker, lists);
  if (observer) observer->OnInventory(lists.packages, lists.backups);
}

CardInventory ReadInventory(const QString& root) {
  CardInventory lists;
  ReadInventory(root, lists);
  return lists;
}

// Reads DeleteFiles.txt from the program folder, or from the current directory when the program
// folder is unknown. Each line is stripped of CR/LF, widened from narrow text and resolved by
// PendingDeletionFolder; lines that name no folder are skipped.
void ApplyPendingDeletions(const QString& root) {
  if (root.isEmpty()) return;
  const QString program = ProgramFolder();
  QFile list(program.isEmpty() ? QStringLiteral("DeleteFiles.txt")
                               : program + QStringLiteral("/DeleteFiles.txt"));
  if (!list.open(QIODevice::ReadOnly)) return;
  const QString cardRoot = CardRoot(root);
  while (!list.atEnd()) {
    QByteArray raw = list.readLine();
    while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
    // Only folders strictly below Scan: never Scan, the card root or above.
    const QString folder = card::PendingDeletionFolder(cardRoot, WideFromNarrow(raw.toStdString()));
    if (folder.isEmpty()) continue;
    const QString native = platform::NativePath(folder);
    RemovePackageMarkers(native);
  }
}
