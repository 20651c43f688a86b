#pragma once
// File operations the installer needs on the card. Paths are Windows-form (platform/paths.h).
#include <QString>

// Removes the folder with everything in it, making read-only entries writable first.
// Symbolic links are removed as links and never followed, so nothing outside the folder is
// touched; a folder that is itself a link loses only the link. A drive root is never removed.
// True when the folder is gone afterwards.
bool RemoveFolderTree(const QString& folder);

// Removes a file or folder that stands in the way. When a plain removal fails, the path is
// first moved aside under "del<n>" in the same folder and removed there. True when the path is
// gone afterwards.
bool ForceRemovePath(const QString& path);

// True when the folder exists and holds at least one entry.
bool FolderHoldsAnything(const QString& folder);
