#pragma once
// The core keeps the program's Windows-form paths (E:\Scan\version.txt, Update\Update.db).
// This is the one place where such a path becomes a native one.
#include <QChar>
#include <QString>
#include <map>
#include <optional>

namespace platform {

// Drive letters ('C'..'Z') mapped to native folders. Thread-safe; a letter keeps its folder
// for the whole run once given.
void SetDriveRoot(QChar letter, const QString& nativeFolder);
void RemoveDriveRoot(QChar letter);
std::optional<QString> DriveRoot(QChar letter);
std::map<QChar, QString> DriveRoots();

// "X:..." goes through the drive table, "/..." is already native, anything else is relative
// to the current directory. Both '\' and '/' separate components. A component that does not
// exist with its exact name is matched without regard to case; one that does not exist at
// all keeps its spelling (so new files and folders can be created through the result).
// A drive letter without a table entry gives an empty path.
QString NativePath(const QString& windowsPath);

}  // namespace platform
