#pragma once
// Helpers on the program's Windows-form paths ("E:\Scan\EPB\"), beside the translation
// point of platform/paths.h.
#include <QString>

namespace platform {

// "\\", "/" and "//" all become a single "\".
QString NormaliseSeparators(const QString& path);
QString WithoutTrailingSeparators(const QString& path);

// A card taken away must not come back as a folder tree where it was mounted (the PC's own
// disk): below a drive letter, folders are made only while the drive's root folder is there.
bool DriveRootGone(const QString& windowsPath);

// Makes the native folder of a Windows-form path and its missing parents, one level at a time
// below the drive's root folder and never the root itself: a card taken away even between the
// check and the creation leaves nothing behind. True when the folder is there.
bool MakeFolders(const QString& windowsPath, const QString& nativeFolder);

// "E:\Scan\EPB" or "E:\Scan\EPB\" -> "EPB"; parent "E:\Scan\" (up to and including the last
// backslash of the path without its trailing separators).
QString LastFolderName(const QString& folder);
QString ParentFolder(const QString& folder);

// "E:" or "E:\" (any trailing separators): the root of a drive.
bool IsDriveRoot(const QString& windowsPath);

}  // namespace platform
