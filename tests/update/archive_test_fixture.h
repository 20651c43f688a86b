#pragma once
// A card folder behind a drive letter, an Update folder for archives, and the fakes the
// installer talks to (update list, message boxes, clock, run flags).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/paths.h"
#include "support/zip_builder.h"
#include "update/run_flags.h"
#include "update_fakes.h"

namespace update_test {

class CardFixture : public ::testing::Test {
 protected:
  static constexpr char kDrive = 'K';

  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    card_ = temp_.path() + "/card";
    update_ = temp_.path() + "/Update";
    outside_ = temp_.path() + "/outside";
    QDir().mkpath(card_ + "/Scan");
    QDir().mkpath(update_);
    QDir().mkpath(outside_);
    platform::SetDriveRoot(QChar(kDrive), card_);
    ResetRunFlags();
    for (int i = 0; i < 3; ++i) list.AppendRow({QString::number(i + 1), "pkg"});
  }
  void TearDown() override {
    platform::RemoveDriveRoot(QChar(kDrive));
    ResetRunFlags();
    // Read-only folders left by a test must not stop the temporary folder's removal.
    MakeWritable(temp_.path());
  }

  // Native paths below the card root, the Update folder and the folder beside the card.
  QString Card(const QString& relative = QString()) const {
    return relative.isEmpty() ? card_ : card_ + "/" + relative;
  }
  QString Update(const QString& name) const { return update_ + "/" + name; }
  QString Outside(const QString& relative = QString()) const {
    return relative.isEmpty() ? outside_ : outside_ + "/" + relative;
  }
  // Windows-form path on the card: "K:\Scan\EPB".
  static QString W(const QString& relative) {
    QString path = QString(QChar(kDrive)) + ":\\" + relative;
    return path.replace('/', '\\');
  }

  bool IsFile(const QString& native) const {
    struct stat st {};
    return lstat(QFile::encodeName(native).constData(), &st) == 0 && S_ISREG(st.st_mode);
  }
  bool Exists(const QString& native) const {
    struct stat st {};
    return lstat(QFile::encodeName(native).constData(), &st) == 0;
  }
  QByteArray Read(const QString& native) const { return test_zip::ReadFile(native); }
  // Every file below a native folder, relative, sorted.
  QStringList FilesBelow(const QString& native) const {
    QStringList files;
    const QDir root(native);
    std::function<void(const QString&)> walk = [&](const QString& folder) {
      for (const QFileInfo& info : QDir(folder).entryInfoList(
               QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (info.isDir() && !info.isSymLink()) walk(info.filePath());
        else files << root.relativeFilePath(info.filePath());
      }
    };
    walk(native);
    files.sort();
    return files;
  }

  static void MakeWritable(const QString& native) {
    chmod(QFile::encodeName(native).constData(), 0755);
    for (const QFileInfo& info : QDir(native).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                            QDir::Hidden | QDir::System)) {
      if (info.isSymLink()) continue;
      if (info.isDir()) MakeWritable(info.filePath());
      else chmod(QFile::encodeName(info.filePath()).constData(), 0644);
    }
  }

  QTemporaryDir temp_;
  QString card_, update_, outside_;
  FakeUpdateList list;
  RecordingBoxes boxes;
  FakeClock clock;
};

}  // namespace update_test
