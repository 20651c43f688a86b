#pragma once
// The text library: every visible text comes from <prefix>text.cbf by a 6-byte identifier.
#include <QString>
#include <string>

#include "text/binary.h"

std::string GetStdText(CBinary id);
QString GetCStringText(CBinary id);
std::string GetTextFromTextLib(CBinary id);
std::string GetTextFromTextLibEx(CBinary id, const std::string& delimiter);

// Shorthand used by every screen: GetCStringText(TextKey(hex)).
QString Tx(const char* hexPairs);

// Closes the process-wide sheet so the next call opens it again (tests, language change).
void ResetTextLibraryForTests();
