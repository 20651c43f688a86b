/*
 * Resolves the folders named by lines of card-relative lists without letting them reach outside
 * their base. StrictlyBelow works on text alone: it splits on either separator, folds "." and
 * "..", and demands that the result extend the base. FriendPackageFolder and PendingDeletionFolder
 * add the rule that the result lies below Scan, then check the real file system through
 * RealFolderBelow: the folder must be no link and must resolve below its base. ReadCardLines reads
 * such list files.
 */
#include "card/related_folders.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include "card/card_files.h"
#include "platform/paths.h"
#include "text/language.h"

namespace card {

namespace {

const QString kScan = QStringLiteral("Scan");

QStringList Components(const QString& path) {
  // SkipEmptyParts makes trailing and doubled separators vanish, so "E:\Scan\" and "E:\\Scan" give
  // the same parts.
  static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
  return path.split(separators, Qt::SkipEmptyParts);
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "E:", "Scan", ... -> "E:\Scan\..."
QString Join(const QStringList& parts) { return parts.join(QLatin1Char('\\')); }

// Below Scan: the drive, "Scan" and at least one folder more.
bool BelowScan(const QStringList& parts) { return parts.size() >= 3 && SameName(parts[1], kScan); }

QString Canonical(const QString& windowsPath) {
  const QString native = platform::NativePath(windowsPath);
  return native.isEmpty() ? QString() : QFileInfo(native).canonicalFilePath();
}

// The native folder of parts, when it is a real folder (not a link) whose resolved place lies
// strictly below the folder of baseParts: no link on the way leads off the card.
QString RealFolderBelow(const QStringList& parts, const QStringList& baseParts) {
  const QString native = platform::NativePath(Join(parts));
  if (native.isEmpty()) return {};
  // lstat does not follow a final symbolic link, so a link to a folder fails the S_ISDIR test.
  struct stat st {};
  if (::lstat(QFile::encodeName(native).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  const QString base = Canonical(Join(baseParts) + QLatin1Char('\\'));
  const QString canonical = QFileInfo(native).canonicalFilePath();
  if (base.isEmpty() || canonical.isEmpty()) return {};
  // Comparing against the base plus '/' keeps "E:/Scan/Make2" from counting as below
  // "E:/Scan/Make". It also rejects the base itself, since its canonical path carries no trailing
  // slash.
  if (!canonical.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'))) {
    return {};
  }
  return native;
}

}  // namespace

std::optional<QStringList> StrictlyBelow(const QString& base, const QString& line) {
  const QString text = line.trimmed();
  // Rejects lines that are rooted by a leading separator or drive-prefixed, with ':' as the second
  // character, as in "C:x".
  if (text.isEmpty() || text.startsWith(QLatin1Char('\\')) || text.startsWith(QLatin1Char('/')) ||
      (text.size() > 1 && text[1] == QLatin1Char(':'))) {
    return std::nullopt;
  }
  const QStringList baseParts = Components(base);
  if (baseParts.isEmpty()) return std::nullopt;
  QStringList parts = baseParts;
  for (const QString& part : Components(text)) {
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      // A ".." at the drive component would climb above the card root.
      if (parts.size() <= 1) return std::nullopt;  // above the drive root
      parts.removeLast();
      continue;
    }
    parts.append(part);
  }
  // Example with base "E:\Scan\Make": "..\Make\A" folds to E:, Scan, Make, A and passes, while
  // "..\Other\A" fails the prefix check at Make. "A\.." shrinks back to the base's size and is
  // rejected above.
  if (parts.size() <= baseParts.size()) return std::nullopt;
  for (qsizetype i = 0; i < baseParts.size(); ++i) {
    if (!SameName(parts[i], baseParts[i])) return std::nullopt;
  }
  return parts;
}

QString FriendPackageFolder(const QString& packageFolder, const QString& line) {
  const QStringList packageParts = Components(packageFolder);
  // Needs at least a drive and one folder so that the parent has a component.
  if (packageParts.size() < 2) return {};
  const QStringList parentParts = packageParts.mid(0, packageParts.size() - 1);
  const std::optional<QStringList> parts = StrictlyBelow(Join(parentParts), line);
  if (!parts || !BelowScan(*parts)) return {};
  const QString native = RealFolderBelow(*parts, parentParts);
  if (native.isEmpty()) return {};
  const QString own = Canonical(packageFolder);
  // A named folder other than the package itself must look like a package; the package folder
  // passes without that check.
  if (own.isEmpty() || QFileInfo(native).canonicalFilePath() != own) {
    FolderListing entries;
    if (!ListFolder(native, &entries)) return {};
    if (!HasFile(entries, u"version.txt") && !HasFile(entries, u"link.txt")) return {};
  }
  return Join(*parts);
}

QString PendingDeletionFolder(const QString& cardRoot, const QString& line) {
  const std::optional<QStringList> parts = StrictlyBelow(cardRoot, line);
  if (!parts || !BelowScan(*parts)) return {};
  // The base passed is drive plus Scan, so the resolved folder must also lie below the card's real
  // Scan folder.
  if (RealFolderBelow(*parts, parts->mid(0, 2)).isEmpty()) return {};
  return Join(*parts);
}

bool ReadCardLines(const QString& windowsPath, QStringList* lines) {
  const QString native = platform::NativePath(windowsPath);
  QFile file(native);
  // Lines are appended to the caller's list, which is not cleared first.
  if (native.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray content = file.readAll();
  // Splitting on '\n' and dropping a trailing '\r' handles both line endings. A final newline
  // yields one trailing empty line.
  for (QByteArray line : content.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    lines->append(WideFromCardNarrow(std::string(line.constData(), static_cast<size_t>(line.size()))));
  }
  return true;
}

}  // namespace card
