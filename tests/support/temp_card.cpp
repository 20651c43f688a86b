/*
 * Builds a card inside a QTemporaryDir, with its subfolder "card" as the root. The card builder
 * fills that root when a description is given, and platform::SetDriveRoot maps a drive letter to
 * it. Native gives host paths, Windows gives the same paths through the drive letter, and Beside
 * gives paths in the temporary folder outside the card. Checks report through gtest rather than by
 * throwing, and the destructor unmaps the letter and makes the tree writable before the
 * QTemporaryDir member deletes it.
 */
#include "support/temp_card.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/paths.h"

namespace test_support {
namespace {

// Folders get 0755 before their entries are listed, so they can be read and emptied, and files get
// 0644. Symbolic links are skipped because chmod would follow them out of the tree.
void MakeWritable(const QString& native) {
  chmod(QFile::encodeName(native).constData(), 0755);
  for (const QFileInfo& info : QDir(native).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                          QDir::Hidden | QDir::System)) {
    if (info.isSymLink()) continue;
    if (info.isDir()) MakeWritable(info.filePath());
    else chmod(QFile::encodeName(info.filePath()).constData(), 0644);
  }
}

}  // namespace

TempCard::TempCard(const QString& description, QChar letter) : letter_(letter) {
  EXPECT_TRUE(dir_.isValid());
  EXPECT_TRUE(QDir().mkpath(Native()));
  // Only a null string skips the builder; an empty but non-null description is still parsed.
  if (!description.isNull()) {
    QString error;
    const auto parsed = cardbuilder::ParseDescription(description, &error);
    EXPECT_TRUE(parsed.has_value()) << error.toStdString();
    if (parsed) {
      description_ = *parsed;
      EXPECT_TRUE(cardbuilder::BuildCard(description_, Native(), &error)) << error.toStdString();
    }
  }
  if (!letter_.isNull()) platform::SetDriveRoot(letter_, Native());
}

// This body runs before the dir_ member is destroyed, so the removal done by QTemporaryDir finds a
// writable tree.
TempCard::~TempCard() {
  if (!letter_.isNull()) platform::RemoveDriveRoot(letter_);
  MakeWritable(dir_.path());
}

QString TempCard::Root() const { return QString(letter_) + QStringLiteral(":\\"); }

QString TempCard::Windows(const QString& relative) const {
  QString path = Root() + relative;
  return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString TempCard::Native(const QString& relative) const {
  const QString root = dir_.path() + QStringLiteral("/card");
  return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

QString TempCard::Beside(const QString& relative) const {
  return dir_.path() + QLatin1Char('/') + relative;
}

CardInventory TempCard::Expected() const {
  return cardbuilder::ExpectedInventory(description_, Root());
}

// A failing ASSERT returns from this function only; the calling test carries on unless it checks
// HasFatalFailure.
void TempCard::Write(const QString& relative, const QByteArray& content) const {
  const QString path = Native(relative);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(content), content.size());
}

// A missing or unreadable file reads as an empty array.
QByteArray TempCard::Read(const QString& relative) const {
  QFile file(Native(relative));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempCard::Exists(const QString& relative) const {
  return QFileInfo::exists(Native(relative));
}

void TempCard::Os(const QByteArray& version, const QStringList& languages) const {
  // The version text gets a CRLF ending, and each language file holds just "cfg".
  Write(QStringLiteral("Scan/version.txt"), version + "\r\n");
  for (const QString& code : languages) Write("Scan/" + code + ".cfg", "cfg");
}

void TempCard::Package(const QString& folder, const QByteArray& version,
                       const QStringList& languages) const {
  Write(folder + "/car.bmp", "BM");
  Write(folder + "/version.txt", version + "\r\n");
  for (const QString& code : languages) Write(folder + "/" + code + ".cfg", "cfg");
}

}  // namespace test_support
