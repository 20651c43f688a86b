#pragma once
// Writes a realistic scan-tool card into a folder from a short description, and says what the
// card's inventory must then be. Used by the tests, the demo and the benchmarks. The
// description format is HelpText().
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "card/card_types.h"

namespace cardbuilder {

enum class PackageKind { Make, Special, Link };

struct PackageSpec {
  PackageKind kind = PackageKind::Make;
  QString path;                    // below Scan, '\' separated
  std::optional<QString> version;  // nullopt: no version.txt
  QString target;                  // link.txt line (links only)
  QStringList languages;
  bool generated = false;          // from "generate": also carries a data file
};

struct CardDescription {
  QString scanName = QStringLiteral("Scan");
  bool upperNames = false;               // fixed file names written in upper case
  std::optional<QString> deviceSerial;   // device file
  QString deviceModel = QStringLiteral("TV-500");
  std::optional<QString> snLine;         // first line of SN.txt
  std::optional<QString> systemVersion;  // Scan\version.txt
  QStringList systemLanguages;
  QStringList toolLanguages;             // Scan\Language\<code>
  std::vector<PackageSpec> packages;
  std::vector<std::pair<QString, QString>> savefiles;  // package path, file below savefile
  QStringList undo;                      // folders below Scan holding the flag; "/" = card root
  std::vector<std::pair<QString, QString>> files;      // path below the card root, content
  QStringList folders;                   // below the card root
};

QString HelpText();

std::optional<CardDescription> ParseDescription(const QString& text, QString* error);

// Writes the card into folder (created when missing). False with error on a write failure.
bool BuildCard(const CardDescription& description, const QString& folder, QString* error);
bool BuildCard(const QString& descriptionText, const QString& folder, QString* error);

// The inventory the card must give when it is the drive with the given root ("E:\"): the
// system-software record first, then the packages sorted by path; backups sorted likewise.
CardInventory ExpectedInventory(const CardDescription& description, const QString& root);

// Adds "letter=folder" to the [Cards] section of a cards.cfg file.
bool AddSimulatedCard(const QString& cardsFile, QChar letter, const QString& folder);

// Orders a read inventory like ExpectedInventory (the system record stays first).
void SortInventory(CardInventory& inventory);

// A minimal valid saved report (type 1) with the given name, as the tool writes them.
QByteArray ReportFile(const QString& name);

}  // namespace cardbuilder
