#pragma once
// Shared by the downloader's tests: a fixture with a temporary program folder, a loopback
// mirror, a one-row update list and a fake clock whose tick count the test drives (so a line
// can be made "slow" without waiting).
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/mirror_stub.h"
#include "support/program_folder.h"
#include "update/archive_sizes.h"
#include "update/download.h"
#include "update/run_flags.h"
#include "update/update_fakes.h"

namespace download_test {

using std::chrono::milliseconds;

inline std::vector<milliseconds> Seconds(int count) {
  return std::vector<milliseconds>(static_cast<size_t>(count), milliseconds(1000));
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() {
    ResetRunFlags();
    ClearArchiveSizesForTests();
    ClearFetchedList();
    list.AppendRow({QStringLiteral("001"), QStringLiteral("EOBD"), QStringLiteral("V1.00"),
                    QStringLiteral("EN"), QString(), QString(), QString()});
  }
  ~DownloadTest() override {
    ResetRunFlags();
    ClearArchiveSizesForTests();
    ClearFetchedList();
  }

  // Serves content at /mirror/<name> and answers its address.
  QString Serve(const std::string& name, const std::string& content) {
    mirror.AddFile("/mirror/" + name, content);
    return mirror.Url(QString::fromStdString("/mirror/" + name));
  }
  QString Local(const QString& name) const { return folder.File(QStringLiteral("Update/") + name); }
  int Download(const QStringList& addresses, QStringList& localFiles,
               const QString& cardFolder = QStringLiteral("Scan\\EOBD")) {
    return DownloadPackage(list, 0, addresses, cardFolder, localFiles);
  }

  test_support::TempProgramFolder folder;
  test_support::FakeClock clock;
  test_support::MirrorStub mirror;
  update_test::FakeUpdateList list;
};

}  // namespace download_test
