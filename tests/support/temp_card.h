#pragma once
// A card as a real folder tree in a temporary folder, reachable through a drive letter.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "card_builder.h"

namespace test_support {

// The least a folder needs to be taken for a card: Scan\Make and one tool language.
inline constexpr char kBareCard[] = "folder Scan\\Make\nfile Scan\\Language\\EN.txt en\n";

// The card's root is the folder "card" of a temporary folder; folders beside it (Beside) take
// what must stay outside the card. Read-only folders a test leaves do not stop the removal.
class TempCard {
 public:
  // No drive letter: the test makes the folder reachable itself (a simulated card in cards.cfg).
  static constexpr QChar kNoDrive{};

  // An empty card, or the one the card builder writes from `description` (its --help),
  // registered as drive `letter`.
  explicit TempCard(const QString& description = QString(), QChar letter = QLatin1Char('E'));
  ~TempCard();
  TempCard(const TempCard&) = delete;
  TempCard& operator=(const TempCard&) = delete;

  QString Root() const;                                    // "E:\"
  QString Windows(const QString& relative) const;          // "Scan/EPB" -> "E:\Scan\EPB"
  QString Native(const QString& relative = QString()) const;
  QString Beside(const QString& relative) const;           // native, beside the card's root
  // The inventory the description gives.
  CardInventory Expected() const;

  void Write(const QString& relative, const QByteArray& content) const;
  QByteArray Read(const QString& relative) const;
  bool Exists(const QString& relative) const;

  // The operating software: Scan\version.txt and its language files.
  void Os(const QByteArray& version, const QStringList& languages = {"EN"}) const;
  // A package folder (relative, '/' separated) with its marker, version and language files.
  void Package(const QString& folder, const QByteArray& version,
               const QStringList& languages = {"EN"}) const;

 private:
  QTemporaryDir dir_;
  QChar letter_;
  cardbuilder::CardDescription description_;
};

}  // namespace test_support
