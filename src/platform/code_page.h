#pragma once
// Conversion between wide text and narrow text in a Windows code page (874, 932, 936, 949,
// 950, 1251, 1252, 1255, 1256, 28592, ...). Code page 0 is the locale's own narrow encoding.
#include <QString>
#include <string>

namespace platform {

std::string FromWide(const QString& text, unsigned codePage);   // unencodable -> '?'
QString ToWide(const std::string& bytes, unsigned codePage);    // invalid bytes -> U+FFFD
bool CanEncode(const QString& text, unsigned codePage);
bool IsKnownCodePage(unsigned codePage);

}  // namespace platform
