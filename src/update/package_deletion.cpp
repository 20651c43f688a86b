/*
 * Builds installed-list records from card folders, works out which rows a deletion covers, and
 * empties the package folders. RowsToDelete widens the ticked rows by one level, through the alias
 * table and each ticked package's friend.txt. DeletePackageFolders then empties each folder with
 * EmptyFolder. It deletes a list row only when nothing was left behind, shifting each row index by
 * the number of rows already deleted. IsDeletablePackageFolder is checked both before friend.txt
 * is read and before a folder is emptied.
 */
#include "update/package_deletion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <set>

#include "card/card_files.h"
#include "card/related_folders.h"
#include "platform/paths.h"
#include "text/language.h"
#include "update/list_view.h"

namespace {

const QString kOsSoftware = QStringLiteral("OS-SOFTWARE");
constexpr int kLanguageScans = 50;

QString LastComponent(const QString& path) {
  QString trimmed = path;
  while (trimmed.endsWith(u'\\') || trimmed.endsWith(u'/')) trimmed.chop(1);
  const qsizetype cut = std::max(trimmed.lastIndexOf(u'\\'), trimmed.lastIndexOf(u'/'));
  return cut < 0 ? trimmed : trimmed.mid(cut + 1);
}

QStringList Components(const QString& path) {
  static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
  // Doubled separators give no empty parts: "Scan//BMW" gives two parts.
  return path.split(separators, Qt::SkipEmptyParts);
}

// The upper-cased lines of the package's friend.txt that name a folder strictly below the
// package's parent, by the installer's rule; the rest (empty, ".", "..", absolute) name nothing.
QStringList FriendLines(const QString& folder) {
  QStringList lines;
  if (!card::ReadCardLines(card::JoinPath(folder, QStringLiteral("friend.txt")), &lines)) return {};
  // The parent is everything before the last backslash: for "E:\Scan\Make\BMW" it is
  // "E:\Scan\Make".
  const QString parent = folder.left(folder.lastIndexOf(u'\\'));
  QStringList related;
  for (const QString& line : lines) {
    // Kept trimmed and upper-cased, because RowsToDelete matches row names against these lines as
    // substrings.
    if (card::StrictlyBelow(parent, line)) related << line.trimmed().toUpper();
  }
  return related;
}

// Deletes what is inside native folder, depth first. Answers the entries left behind; a folder
// that cannot be read counts as one.
int EmptyFolder(const QString& native, const std::function<void()>& fileDeleted) {
  card::FolderListing entries;
  if (!card::ListFolder(native, &entries)) return 1;
  int failures = 0;
  for (const card::FolderEntry& entry : entries) {
    const QString path = native + u'/' + entry.name;
    if (entry.isDir && !entry.isLink) {
      failures += EmptyFolder(path, fileDeleted);
      // The subfolder is emptied first, because rmdir removes only an empty folder. Its own
      // leftovers are already in the count.
      QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOwner);
      if (!QDir().rmdir(path)) ++failures;
      continue;
    }
    // Links go as links: QFile::remove unlinks the link itself.
    if (!entry.isLink) QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    if (QFile::remove(path)) {
      // Called only for files that were removed, and never for folders.
      if (fileDeleted) fileDeleted();
    } else {
      ++failures;
    }
  }
  return failures;
}

// A package folder that is no longer there, on a card that still is (its parent folder is
// there), leaves nothing behind. Without its parent the card is gone, and the package with it.
bool AlreadyGone(const QString& native) {
  const QFileInfo info(native);
  // A broken link reports exists() as false, so the isSymLink check keeps it from counting as
  // gone.
  return !info.exists() && !info.isSymLink() && info.dir().exists();
}

}  // namespace

QString InstalledDisplayName(const QString& folder) {
  if (folder == kOsSoftware) return kOsSoftware;
  const QString name = LastComponent(folder);
  // "\SAS\" is tested before "\DPF\", so a path holding both gets "SAS_".
  if (folder.contains(QLatin1String("\\SAS\\"))) return QStringLiteral("SAS_") + name;
  if (folder.contains(QLatin1String("\\DPF\\"))) return QStringLiteral("DPF_") + name;
  return name;
}

QString InstalledLanguages(const QString& folder) {
  QStringList found;
  // The result of ListFolder is not checked: a failed listing finds no codes and the scan is
  // repeated. With EN.cfg and DE.cfg present, the first scan ends the loop and gives "EN|DE".
  for (int scan = 0; scan < kLanguageScans && found.isEmpty(); ++scan) {
    card::FolderListing entries;
    card::ListFolder(platform::NativePath(folder), &entries);
    for (const QString& code : card::LanguageCodes()) {
      if (card::HasFile(entries, QString(code + QStringLiteral(".cfg")))) found << code;
    }
  }
  return found.join(u'|');
}

InstalledRecord MakeInstalledRecord(const QString& folder, const QString& version) {
  return {folder, InstalledDisplayName(folder), version, InstalledLanguages(folder)};
}

std::vector<InstalledRecord> InstalledRecords(const PackageList& packages) {
  std::vector<InstalledRecord> records;
  for (const CardPackage& package : packages) {
    if (package.path == kOsSoftware) {
      // The operating software's record has no folder to scan, so it keeps the inventory's
      // languages.
      records.push_back({package.path, kOsSoftware, package.version, package.languages});
    } else {
      records.push_back(MakeInstalledRecord(package.path, package.version));
    }
  }
  return records;
}

std::vector<int> RowsToDelete(const std::vector<InstalledRecord>& records,
                              const std::vector<int>& tickedRows,
                              const std::map<QString, QString>& aliases) {
  const int count = static_cast<int>(records.size());
  std::set<int> rows;
  for (int row : tickedRows) {
    // Out-of-range ticks are dropped, and the set sorts the rows and removes repeats.
    if (row >= 0 && row < count) rows.insert(row);
  }
  // Only the original ticks are widened, so rows pulled in here bring in no further rows.
  const std::set<int> ticked = rows;
  for (int row : ticked) {
    const QString name = records[static_cast<size_t>(row)].name.toUpper();
    for (int other = 0; other < count; ++other) {
      if (ticked.count(other)) continue;
      const auto alias = aliases.find(records[static_cast<size_t>(other)].name.toUpper());
      // With aliases {"BENZ" -> "MERCEDES"}, ticking the row named "MERCEDES" adds an unticked row
      // named "BENZ".
      if (alias != aliases.end() && alias->second == name) rows.insert(other);
    }
    const QString folder = records[static_cast<size_t>(row)].folder;
    // friend.txt is read only for a deletable folder, so the operating software and relative paths
    // add no friends.
    if (!IsDeletablePackageFolder(folder)) continue;
    const QStringList friends = FriendLines(folder);
    if (friends.isEmpty()) continue;
    for (int other = 0; other < count; ++other) {
      const QString otherName = records[static_cast<size_t>(other)].name.toUpper();
      if (otherName.isEmpty()) continue;
      for (const QString& line : friends) {
        // Substring match: the line "SCAN\MAKE\MINI" pulls in the row named "MINI". The ticked
        // row's own name also matches, which adds nothing new.
        if (line.contains(otherName)) {
          rows.insert(other);
          break;
        }
      }
    }
  }
  // The set gives the ascending order that DeletePackageFolders needs for its row shift.
  return {rows.begin(), rows.end()};
}

bool IsDeletablePackageFolder(const QString& folder) {
  // Needs a drive letter from C to Z followed by a separator.
  static const QRegularExpression cardPath(QStringLiteral("^[C-Zc-z]:[\\\\/]"));
  if (!cardPath.match(folder).hasMatch()) return false;
  const QStringList parts = Components(folder.mid(3));
  // "E:\" with nothing after it has no parts, so a drive root is refused.
  if (parts.isEmpty()) return false;
  for (const QString& part : parts) {
    if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
  }
  return !platform::NativePath(folder).isEmpty();
}

DeletionResult DeletePackageFolders(const std::vector<QString>& folders, const std::vector<int>& rows,
                                    IListCells* list, const std::function<void()>& fileDeleted) {
  DeletionResult result;
  int removed = 0;  // rows deleted so far: each moved the later rows up by one
  for (size_t i = 0; i < folders.size(); ++i) {
    // Starts at 1, so a folder that IsDeletablePackageFolder refuses counts as one failure.
    int failures = 1;
    if (IsDeletablePackageFolder(folders[i])) {
      const QString native = platform::NativePath(folders[i]);
      failures = AlreadyGone(native) ? 0 : EmptyFolder(native, fileDeleted);
    }
    if (failures > 0) {
      // Its files are still on the card, so its row stays.
      result.failures += failures;
      result.kept.push_back(i);
      continue;
    }
    // With rows {2, 5}, deleting row 2 moves row 5 up to 4, so 5 - 1 is deleted. The count also
    // grows without a list or without a row for the folder.
    if (list && i < rows.size()) list->DeleteRow(rows[i] - removed);
    ++removed;
  }
  return result;
}
