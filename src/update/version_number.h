#pragma once
// The program's version-number rule: upper-case the text, drop every leading "V", read a
// decimal number from the start of the rest. Unreadable text reads as 0, so "V10.2" equals
// "10.20" and "V9.9" is below "V10.0".
#include <QString>

double VersionNumber(const QString& text);
