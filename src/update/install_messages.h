#pragma once
// The installer's message boxes (MB_OK, product name as caption).
#include <QString>

// A file on the card cannot be created or written: the text of FF FF 04 00 00 0D, an empty
// line and the path.
void ShowWriteFailure(const QString& path);

// An archive cannot be read, inflated or fails its CRC check: the damaged-archive text, an
// empty line and the archive's path.
void ShowDamagedArchive(const QString& archivePath);

// A file written to the card reads back different from its archive entry: the read-back text,
// an empty line and the file's path.
void ShowReadBackMismatch(const QString& path);
