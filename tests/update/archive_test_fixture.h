#pragma once
// A card folder behind a drive letter with an Update folder for archives and a folder beside
// it, and the fakes the installer talks to (update list, message boxes, clock, run flags).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/fake_clock.h"
#include "support/temp_card.h"
#include "support/zip_builder.h"
#include "update/run_flags.h"
#include "update_fakes.h"

namespace update_test {

class CardFixture : public ::testing::Test {
 protected:
  static constexpr char kDrive = 'K';

  void SetUp() override {
    QDir().mkpath(update_);
    QDir().mkpath(outside_);
    ResetRunFlags();
    for (int i = 0; i < 3; ++i) list.AppendRow({QString::number(i + 1), "pkg"});
  }
  void TearDown() override { ResetRunFlags(); }

  // Native paths below the card root, the Update folder and the folder beside the card.
  QString Card(const QString& relative = QString()) const { return card_.Native(relative); }
  QString Update(const QString& name) const { return update_ + "/" + name; }
  QString Outside(const QString& relative = QString()) const {
    return relative.isEmpty() ? outside_ : outside_ + "/" + relative;
  }
  // Windows-form path on the card: "K:\Scan\EPB".
  QString W(const QString& relative) const { return card_.Windows(relative); }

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

  test_support::TempCard card_{QStringLiteral("folder Scan\n"), QChar(kDrive)};
  const QString update_ = card_.Beside("Update");
  const QString outside_ = card_.Beside("outside");
  FakeUpdateList list;
  RecordingBoxes boxes;
  test_support::FakeClock clock;
};

}  // namespace update_test
