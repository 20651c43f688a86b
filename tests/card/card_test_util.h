#pragma once
// Cards as real folder trees for the card tests: built by the card builder into a temporary
// folder and reachable through a drive letter.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "card_builder.h"
#include "platform/paths.h"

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

namespace cardtest {

// A card in a temporary folder, registered as drive letter (E: unless told otherwise).
class TempCard {
 public:
  explicit TempCard(const QString& description = QString(), QChar letter = 'E')
      : letter_(letter) {
    EXPECT_TRUE(dir_.isValid());
    if (!description.isNull()) {
      QString error;
      const auto parsed = cardbuilder::ParseDescription(description, &error);
      EXPECT_TRUE(parsed.has_value()) << error.toStdString();
      if (parsed) {
        description_ = *parsed;
        EXPECT_TRUE(cardbuilder::BuildCard(description_, dir_.path(), &error))
            << error.toStdString();
      }
    }
    platform::SetDriveRoot(letter_, dir_.path());
  }
  ~TempCard() { platform::RemoveDriveRoot(letter_); }

  QString Root() const { return QString(letter_) + QStringLiteral(":\\"); }
  QString Native(const QString& relative = QString()) const {
    return relative.isEmpty() ? dir_.path() : dir_.path() + '/' + relative;
  }
  CardInventory Expected() const { return cardbuilder::ExpectedInventory(description_, Root()); }

  void Write(const QString& relative, const QByteArray& content) const {
    const QString path = Native(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
  }
  bool Exists(const QString& relative) const { return QFileInfo::exists(Native(relative)); }

 private:
  QTemporaryDir dir_;
  QChar letter_;
  cardbuilder::CardDescription description_;
};

}  // namespace cardtest
