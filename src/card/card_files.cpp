/*
 * Small helpers for card files and folders. ReadFirstLine and ReadFirstNonEmptyLine share
 * ReadLine, which reads a bounded number of bounded lines and converts them from the card's narrow
 * text. ListFolder lists a native folder through opendir and readdir, and FindEntry and HasFile
 * search that listing without regard to case. ReadDecimal scans a number at the start of a text by
 * hand, then hands the scanned part to Qt's conversion.
 */
#include "card/card_files.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

#include "text/language.h"

namespace card {

namespace {

// A longer line is read in pieces, each counted as a line; kMaxLines caps how far the search for a
// non-empty line goes.
constexpr qint64 kMaxLine = 64 * 1024;
constexpr int kMaxLines = 4096;

QString StripLineEnd(QByteArray line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return WideFromCardNarrow(line.toStdString());
}

QString ReadLine(const QString& nativeFile, bool* opened, bool skipEmpty) {
  QFile file(nativeFile);
  // An empty path counts as not opened, and QFile is never asked to open it.
  const bool ok = !nativeFile.isEmpty() && file.open(QIODevice::ReadOnly);
  if (opened) *opened = ok;
  if (!ok) return {};
  for (int i = 0; i < kMaxLines && !file.atEnd(); ++i) {
    const QByteArray raw = file.readLine(kMaxLine);
    // An empty read before the end means the read failed; the loop stops and an empty string is
    // returned.
    if (raw.isEmpty() && !file.atEnd()) break;  // read error
    QString line = StripLineEnd(raw);
    // With skipEmpty, "\r\n\r\nX\n" gives "X"; a line made only of spaces is not empty, so it is
    // returned.
    if (!skipEmpty || !line.isEmpty()) return line;
  }
  return {};
}

}  // namespace

const QStringList& LanguageCodes() {
  static const QStringList kCodes = {"EN", "PT", "HU", "HK", "RU", "JP", "PL", "IT", "CN",
                                     "KR", "ES", "DE", "FR", "NL", "SE", "TH", "HE", "AR"};
  return kCodes;
}

QString JoinPath(const QString& folder, const QString& name) {
  // JoinPath("E:\", "Scan") gives "E:\Scan", JoinPath("E:\Scan", "Make") gives "E:\Scan\Make", and
  // an empty folder gives the name alone.
  if (folder.isEmpty() || folder.endsWith('\\') || folder.endsWith('/')) return folder + name;
  return folder + '\\' + name;
}

QString ReadFirstLine(const QString& nativeFile, bool* opened) {
  return ReadLine(nativeFile, opened, false);
}

QString ReadFirstNonEmptyLine(const QString& nativeFile, bool* opened) {
  return ReadLine(nativeFile, opened, true);
}

bool ListFolder(const QString& nativeFolder, FolderListing* entries) {
  entries->clear();
  if (nativeFolder.isEmpty()) return false;
  const QByteArray encoded = QFile::encodeName(nativeFolder);
  DIR* dir = ::opendir(encoded.constData());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    // Only names that are exactly "." or ".." are skipped; ".hidden" is kept.
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    FolderEntry item;
    item.name = QFile::decodeName(name);
    unsigned char type = entry->d_type;
    // Some file systems report no type; fstatat then decides without following links. An entry
    // whose stat fails stays DT_UNKNOWN and ends up neither folder nor link.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Anything that is neither a folder nor a link counts as a regular file.
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    item.isLink = type == DT_LNK;
    item.isDir = type == DT_DIR;
    entries->push_back(std::move(item));
  }
  ::closedir(dir);
  return true;
}

const FolderEntry* FindEntry(const FolderListing& entries, QStringView name) {
  for (const FolderEntry& entry : entries) {
    if (entry.name.size() == name.size() &&
        QStringView(entry.name).compare(name, Qt::CaseInsensitive) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

bool HasFile(const FolderListing& entries, QStringView name) {
  const FolderEntry* entry = FindEntry(entries, name);
  // A link entry counts as a file here, because only isDir is checked.
  return entry && !entry->isDir;
}

std::optional<double> ReadDecimal(QStringView text, qsizetype* consumed) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                   text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  const qsizetype start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  qsizetype digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) {
    *consumed = 0;
    return std::nullopt;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    qsizetype j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    const qsizetype expStart = j;
    while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
    if (j > expStart) i = j;  // "1e" reads as 1 followed by "e"
  }
  bool ok = false;
  const double value = text.mid(start, i - start).toString().toDouble(&ok);
  if (!ok || !std::isfinite(value)) {
    *consumed = 0;
    return std::nullopt;
  }
  *consumed = i;
  return value;
}

}  // namespace card
