#pragma once
// Small file helpers shared by the card code and the undo flag. Folder listings are taken once
// and searched without regard to case, because memory cards are FAT and test trees are not.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace card {

// The language codes of card files, in the order of the language table.
const QStringList& LanguageCodes();

// folder + "\" + name, without doubling a separator already at the end of folder.
QString JoinPath(const QString& folder, const QString& name);

// Text lines of small card files are narrow text in the card's code page (CardCodePage).
// Line ends (\n, \r\n) are removed; nothing else is trimmed. opened tells whether the file
// could be opened at all.
QString ReadFirstLine(const QString& nativeFile, bool* opened = nullptr);
QString ReadFirstNonEmptyLine(const QString& nativeFile, bool* opened = nullptr);

struct FolderEntry {
  QString name;
  bool isDir = false;
  bool isLink = false;  // a symbolic link; never followed by the walks
};
using FolderListing = std::vector<FolderEntry>;

// Entries of a native folder, "." and ".." left out, in the file system's order.
bool ListFolder(const QString& nativeFolder, FolderListing* entries);
// The entry named name, compared without regard to case, or nullptr.
const FolderEntry* FindEntry(const FolderListing& entries, QStringView name);
bool HasFile(const FolderListing& entries, QStringView name);  // a plain file, not a folder

// A decimal number at the start of text as the C library reads one (blanks, sign, digits,
// fraction, exponent). consumed is the length read; nullopt when no number starts there.
std::optional<double> ReadDecimal(QStringView text, qsizetype* consumed);

}  // namespace card
