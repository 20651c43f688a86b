#pragma once
// A whole update run: a temporary program folder pointed at the devserver on a free loopback
// port (service and download mirror), a real card tree under a drive letter, the catalogue
// filled through the service client, and the update job with recording stand-ins for the page.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "card/card_drives.h"
#include "card/inventory.h"
#include "support/temp_card.h"
#include "catalogue_test_support.h"
#include "config/config.h"
#include "log/log.h"
#include "platform/shell.h"
#include "support/fake_clock.h"
#include "support/devserver_process.h"
#include "support/program_folder.h"
#include "support/recording_shell.h"
#include "support/zip_builder.h"
#include "text/text_library.h"
#include "update/archive_sizes.h"
#include "update/make_aliases.h"
#include "update/run_flags.h"
#include "update/update_job.h"
#include "update_fakes.h"

namespace update_test {

using test_support::RecordingShell;
using test_support::TempCard;

// One-shot gate between threads; waiting gives up after a while so a broken overlap fails the
// test instead of hanging it.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return open_; });
  }
  bool IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class JobTest : public ::testing::Test {
 protected:
  static constexpr int kPayloadBytes = 300 * 1024;  // several 64 KiB blocks per archive

  void SetUp() override {
    ASSERT_TRUE(program.InstallTextLibrary()) << "build the language_files target";
    program.WriteDovalink(0, 1);  // logging on
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    ASSERT_TRUE(server.ConfigureProgramFolder(program.Path()));
    LoadDownloadMirror();
    ASSERT_EQ(DownloadMirrorBase(), server.MirrorBase());
    // Only what a test offers is in the catalogue.
    const QJsonArray seeded = QJsonDocument::fromJson(server.Admin("GET", "catalogue")).array();
    for (const QJsonValue& entry : seeded) {
      server.Admin("DELETE", QString("catalogue?id=%1").arg(entry.toObject().value("id").toInt()));
    }
    ResetMakeAliasesForTests();
    ClearArchiveSizesForTests();
    ResetRunFlags();
    SerialFileFound = false;
    page.login = test_support::kDemoLogin;
  }
  void TearDown() override {
    ResetMakeAliasesForTests();
    ClearArchiveSizesForTests();
    ResetRunFlags();
  }

  // Bytes that differ from position to position and from seed to seed, hard to compress.
  static QByteArray Payload(unsigned seed) {
    QByteArray bytes(kPayloadBytes, Qt::Uninitialized);
    quint32 x = 2463534242u ^ (seed * 2654435761u);
    for (char& b : bytes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      b = static_cast<char>(x);
    }
    return bytes;
  }

  // A package archive NAME_Vversion_20260101_LL.zip on the mirror whose entries sit under the
  // package's folder name (top), as the service's archives do. Returns its file name.
  QString Archive(const QString& name, const QString& top, const QByteArray& version,
                  unsigned seed = 1, const QByteArray& language = "EN") {
    const QString file = name + "_V" + version + "_20260101_" + language + ".zip";
    const QString native = server.MirrorFolder() + "/" + file;
    const QByteArray t = top.toUtf8();
    std::vector<test_zip::Entry> entries = {
        test_zip::Folder(t + "/"),
        test_zip::File(t + "/car.bmp", "BM"),
        test_zip::File(t + "/version.txt", "V" + version),
        test_zip::File(t + "/" + language + ".cfg", "cfg"),
    };
    test_zip::Entry payload = test_zip::File(
        t + "/data.bin", Payload(seed));
    payload.stored = true;
    entries.push_back(payload);
    EXPECT_TRUE(test_zip::WriteZip(native, entries));
    return file;
  }

  // The operating software's archive: files below Scan at the archive's root.
  QString OsArchive(const QByteArray& version) {
    const QString file = "OS_SYS_SOFTWARE_V" + QString(version) + "_20260101_EN.zip";
    const QString native = server.MirrorFolder() + "/" + file;
    test_zip::Entry payload = test_zip::File(
        "Scan/system.bin", Payload(9));
    payload.stored = true;
    EXPECT_TRUE(test_zip::WriteZip(native, {test_zip::Folder("Scan/"), payload,
                                            test_zip::File("Scan/EN.cfg", "cfg")}));
    return file;
  }

  // Puts the items into the service's catalogue for the test's tool.
  void Offer(const std::vector<ItemSpec>& items) {
    if (serialId == 0) {
      serialId = server.AddTool(test_support::kDemoLogin, "JOBTOOL", "JOB0000000001", mayChangeSoftware);
      ASSERT_GT(serialId, 0) << server.Error().toStdString();
      catalogue.Products().models = {"JOBTOOL"};
      catalogue.Products().serials = {"JOB0000000001"};
      catalogue.Products().serialIds = {{"JOB0000000001", serialId}};
      catalogue.Products().changeSoftware = {{"JOB0000000001", mayChangeSoftware ? 1 : 0}};
    }
    for (const ItemSpec& i : items) {
      ASSERT_GT(server.AddCatalogueEntry({{"software", i.software},
                                          {"version", i.version},
                                          {"language", i.language},
                                          {"file_path", i.filePath},
                                          {"sd_path", i.sdPath},
                                          {"release", i.release},
                                          {"update_info", i.info},
                                          {"serial_id", serialId}}),
                0)
          << server.Error().toStdString();
    }
  }
  // Rebuilds the catalogue from the service and the card's inventory; every row is ticked.
  void Refresh() {
    catalogue.Installed().Assign(ReadInventory(card.Root()).packages);
    ASSERT_TRUE(catalogue.RefreshCatalogue(0, true, QString()));
  }
  void Refresh(const std::vector<ItemSpec>& items) {
    Offer(items);
    Refresh();
  }

  JobPlan Plan() const {
    JobPlan plan;
    plan.cardRoot = card.Root();
    plan.tickedRows = CheckedRows(list);
    for (int row : plan.tickedRows) plan.addresses[row] = catalogue.RowAddresses(row);
    return plan;
  }

  void RunJob() {
    job.Start(Plan());
    job.Wait();
  }
  // A run that may never end by itself: after the limit it is stopped. False when it had to be.
  bool RunJobWithin(std::chrono::seconds limit) {
    job.Start(Plan());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!job.Finished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool ended = job.Finished();
    if (!ended) StopRequested = 1;
    job.Wait();
    return ended;
  }

  QString LogText(int kind) const {
    return QString::fromLocal8Bit(program.Read(QString::fromStdString(LogFileName(kind))));
  }
  bool InventoryHolds(const QString& folderSuffix) const {
    for (const CardPackage& p : ReadInventory(card.Root()).packages) {
      if (p.path.toUpper().endsWith(folderSuffix.toUpper())) return true;
    }
    return false;
  }
  QString RowStatus(const QString& name) const {
    for (int r = 0; r < list.RowCount(); ++r) {
      if (list.ItemText(r, kColumnName) == name) return list.ItemText(r, kColumnStatus);
    }
    return QStringLiteral("<no row>");
  }

  test_support::TempProgramFolder program;
  test_support::FakeClock clock;
  test_support::DevserverProcess server;
  TempCard card{test_support::kBareCard, 'J'};
  FakeUpdateList list;
  FakePage page;
  RecordingBoxes boxes;
  RecordingShell shell;
  Catalogue catalogue{page, list};  // through the service client
  int serialId = 0;
  bool mayChangeSoftware = false;
  UpdateJob job{page, list, catalogue};
};

}  // namespace update_test
