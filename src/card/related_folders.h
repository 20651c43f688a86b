#pragma once
// Card folders named by lines of the card-relative lists: a package's "friend.txt" (folders
// relative to the package's parent, removed with the package) and the program's
// "DeleteFiles.txt" (folders relative to the card root whose packages drop out). A line that
// could reach the parent, Scan, the card root or anything above names nothing: one stray "..",
// "." or empty line would otherwise strip every package and the tool's device file.
#include <QString>
#include <QStringList>

#include <optional>

namespace card {

// The components of the folder that line names relative to base (a Windows-form folder such
// as "E:\Scan\Make"), "." and ".." worked out; nullopt unless that folder lies strictly below
// base. Empty lines, absolute paths and drive-prefixed lines name nothing.
std::optional<QStringList> StrictlyBelow(const QString& base, const QString& line);

// The folder a friend.txt line of packageFolder names, when it is a related package: strictly
// below the package folder's parent, on the card (no symbolic link on the way), and either the
// package folder itself or a folder holding "version.txt" or "link.txt". Empty otherwise, so a
// folder that merely holds packages ("Make") or the operating software's files ("Language")
// is never named.
QString FriendPackageFolder(const QString& packageFolder, const QString& line);

// The folder a DeleteFiles.txt line names below cardRoot ("E:\"), when it lies strictly below
// the card's Scan folder and on the card; empty otherwise.
QString PendingDeletionFolder(const QString& cardRoot, const QString& line);

// Text lines of a small file on the card in the card's code page, line ends removed; false
// when it cannot be opened.
bool ReadCardLines(const QString& windowsPath, QStringList* lines);

}  // namespace card
