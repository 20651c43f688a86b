#pragma once
// Initialisation files with the semantics of the Windows profile readers: sections and keys
// match without regard to case, missing file/section/key give the default, strings are cut
// to 255 characters, integers are read as leading decimal digits (non-numeric reads as 0).
// The file name is a Windows-form path (see paths.h); files are UTF-8 or the locale's text.
#include <QString>

namespace platform {

QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& file);
int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue,
                         const QString& file);
// Creates the file, section or key as needed; keeps every other line as it was.
bool WritePrivateProfileString(const QString& section, const QString& key,
                               const QString& value, const QString& file);

}  // namespace platform
