/*
 * Keeps the undo flag, an empty file in a package folder, with calls to set, clear and test it and
 * a call to flush a folder's entries to the card. PackageMark marks one package folder at most
 * once: lazily before the first write inside it, or at once through MarkExisting.
 * ReadInstalledVersion follows link.txt as the inventory does and gives 0 for a flagged or
 * version-less package.
 */
#include "card/undo_flag.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

#include <fcntl.h>

#include "card/card_files.h"
#include "platform/card_io.h"
#include "platform/path_forms.h"
#include "platform/paths.h"

namespace {

const QString kUndoFlagFile = QStringLiteral("ks_undo_flag.txt");

QString FlagPath(const QString& folder) {
  return platform::NativePath(card::JoinPath(folder, kUndoFlagFile));
}

// The card root of a Windows-form path ("E:\" of "E:\Scan\Make"), or the path itself.
QString CardRootOf(const QString& folder) {
  // "E:\Scan\Make" gives "E:\"; a path without a drive letter comes back unchanged.
  if (folder.size() >= 2 && folder[1] == ':' && folder[0].isLetter()) {
    return folder.left(2) + '\\';
  }
  return folder;
}

}  // namespace

void SetUndoFlag(const QString& folder) {
  const QString path = FlagPath(folder);
  if (path.isEmpty()) return;
  platform::CardIo& card = platform::Card();
  // O_TRUNC leaves the flag empty. O_NOFOLLOW makes the open fail when the flag path is itself a
  // symbolic link, so no link target is created or truncated.
  const int fd = card.Open(QFile::encodeName(path).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd >= 0) card.Close(fd);
}

void ClearUndoFlag(const QString& folder) {
  const QString path = FlagPath(folder);
  if (!path.isEmpty()) platform::Card().RemoveFile(QFile::encodeName(path).constData());
}

bool SyncFolderEntries(const QString& folder) {
  const QString native = platform::NativePath(folder);
  return !native.isEmpty() &&
         platform::Card().SyncFolder(QFile::encodeName(native).constData()) == 0;
}

PackageMark::PackageMark(const QString& packageFolder) : folder_(packageFolder) {
  if (folder_.isEmpty()) return;
  prefix_ = platform::WithoutTrailingSeparators(platform::NormaliseSeparators(folder_)) +
            QLatin1Char('\\');
}

void PackageMark::BeforeWriting(const QString& target) {
  if (marked_ || folder_.isEmpty()) return;
  const QString path = platform::NormaliseSeparators(target);
  // Matches a target inside the folder or the folder itself, in any case. With the folder
  // "E:\Scan\A", "E:\Scan\A\x.bin" and "E:\Scan\A" mark it, while "E:\Scan\AB" does not.
  if (!path.startsWith(prefix_, Qt::CaseInsensitive) &&
      path.compare(prefix_.chopped(1), Qt::CaseInsensitive) != 0) {
    return;
  }
  Mark(true);
}

void PackageMark::MarkExisting() {
  if (marked_ || folder_.isEmpty()) return;
  Mark(false);
}

void PackageMark::Mark(bool createFolder) {
  const QString native = platform::NativePath(folder_);
  if (native.isEmpty()) return;
  // Only BeforeWriting creates a missing folder; MarkExisting does nothing when the folder is
  // absent.
  if (!QFileInfo(native).isDir()) {
    if (!createFolder || !platform::MakeFolders(folder_, native)) return;
  }
  SetUndoFlag(folder_);
  // marked_ stays false when the flag could not be made, so the next write inside the folder tries
  // again.
  if (!IsUndoFlagSet(folder_)) return;
  // The flag's entry, and the folder's own entry in its parent when it was just made.
  platform::CardIo& card = platform::Card();
  card.SyncFolder(QFile::encodeName(native).constData());
  const int slash = native.lastIndexOf(QLatin1Char('/'));
  // slash > 0 skips the parent sync for a folder directly under the filesystem root.
  if (slash > 0) card.SyncFolder(QFile::encodeName(native.left(slash)).constData());
  marked_ = true;
}

bool IsUndoFlagSet(const QString& folder) {
  const QString path = FlagPath(folder);
  if (path.isEmpty()) return false;
  QFile file(path);
  return file.open(QIODevice::ReadOnly);
}

double ReadInstalledVersion(const QString& folder, bool isOperatingSoftware) {
  QString target = folder;
  const QString line =
      card::ReadFirstNonEmptyLine(platform::NativePath(card::JoinPath(folder, "link.txt")));
  if (!line.isEmpty()) {
    qsizetype cut = line.indexOf('\\');
    if (cut < 0) cut = line.indexOf('/');
    const QString first = (cut < 0 ? line : line.left(cut)) + '\\';
    const qsizetype at = folder.toUpper().indexOf(first.toUpper());
    if (at >= 0) target = folder.left(at) + line;
  }
  // The flag is tested on the linked folder when link.txt resolves, otherwise on the folder
  // itself.
  if (IsUndoFlagSet(target)) return 0.0;
  // For the operating software the version always comes from Scan at the card root, whatever
  // link.txt said.
  if (isOperatingSoftware) target = card::JoinPath(CardRootOf(folder), "Scan");

  bool opened = false;
  const QString version = card::ReadFirstNonEmptyLine(
      platform::NativePath(card::JoinPath(target, "version.txt")), &opened);
  if (!opened || version.isEmpty()) return 0.0;

  // Unlike NormaliseVersion this returns a number: "v10.23" gives 10.23, while "V4.90" or trailing
  // text gives 5.0.
  QString text = version.toUpper();
  qsizetype i = 0;
  while (i < text.size() && text[i] == 'V') ++i;
  const QStringView rest = QStringView(text).mid(i);
  qsizetype consumed = 0;
  const std::optional<double> number = card::ReadDecimal(rest, &consumed);
  if (number && *number >= 5.0 && consumed == rest.size()) return *number;
  return 5.0;
}
