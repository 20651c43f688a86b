#pragma once
// Readable card records in the card tests' failures, and the temporary card they build.
#include <QString>

#include <ostream>

#include "card/card_types.h"
#include "support/temp_card.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const CardPackage& p, std::ostream* os) {
  *os << "{" << p.path.toStdString() << ", " << p.name.toStdString() << ", "
      << p.link.toStdString() << ", " << p.version.toStdString() << ", "
      << p.languages.toStdString() << "}";
}
inline void PrintTo(const BackupRecord& b, std::ostream* os) {
  *os << "{" << b.folder.toStdString() << ", " << b.parentFolder.toStdString() << ", "
      << b.fileName.toStdString() << "}";
}
