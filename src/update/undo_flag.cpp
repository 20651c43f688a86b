/*
 * Keeps the undo flag file of a package folder and reads an installed version for the verification
 * pass. It follows an optional link.txt redirect before checking the flag and the version file.
 */
#include "update/undo_flag.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

#include "card/card_files.h"
#include "platform/paths.h"

namespace {

const QString kUndoFlagFile = QStringLiteral("ks_undo_flag.txt");

QString FlagPath(const QString& folder) {
  return platform::NativePath(card::JoinPath(folder, kUndoFlagFile));
}

// The card root of a Windows-form path ("E:\" of "E:\Scan\Make"), or the path itself.
QString CardRootOf(const QString& folder) {
  // Only a drive-letter path has a root: E:\Scan\Make gives E:\.
  if (folder.size() >= 2 && folder[1] == ':' && folder[0].isLetter()) {
    return folder.left(2) + '\\';
  }
  return folder;
}

}  // namespace

void SetUndoFlag(const QString& folder) {
  const QString path = FlagPath(folder);
  if (path.isEmpty()) return;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
}

void ClearUndoFlag(const QString& folder) {
  const QString path = FlagPath(folder);
  if (!path.isEmpty()) QFile::remove(path);
}

bool IsUndoFlagSet(const QString& folder) {
  const QString path = FlagPath(folder);
  if (path.isEmpty()) return false;
  QFile file(path);
  // Set means only that the file opens; its content is never read.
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
    // Example: folder E:\Scan\Make with link.txt reading Scan\Other finds "SCAN\" at position 3,
    // so the target becomes E:\Scan\Other.
    const qsizetype at = folder.toUpper().indexOf(first.toUpper());
    if (at >= 0) target = folder.left(at) + line;
  }
  if (IsUndoFlagSet(target)) return 0.0;
  // The undo flag is checked on the package folder, but the operating software's version comes
  // from the card's Scan folder.
  if (isOperatingSoftware) target = card::JoinPath(CardRootOf(folder), "Scan");

  bool opened = false;
  const QString version = card::ReadFirstNonEmptyLine(
      platform::NativePath(card::JoinPath(target, "version.txt")), &opened);
  if (!opened || version.isEmpty()) return 0.0;

  QString text = version.toUpper();
  qsizetype i = 0;
  while (i < text.size() && text[i] == 'V') ++i;
  const QStringView rest = QStringView(text).mid(i);
  qsizetype consumed = 0;
  const std::optional<double> number = card::ReadDecimal(rest, &consumed);
  // A version below 5, or one with text after the number such as V9.1A, counts as 5.0, so a
  // package with any version text never reads as 0.
  if (number && *number >= 5.0 && consumed == rest.size()) return *number;
  return 5.0;
}
