// An update run of several packages against the devserver on loopback: the download phase
// alone (DownloadPackage for every package), the installation phase alone
// (InstallPackageArchives for every package) and the whole run as the start button makes it
// (UpdateRun), whose two threads overlap the phases. Each on a fresh card and a fresh Update folder, with the
// installer's fixed waits taken out. Prints the median times and the run's ratio to the slower
// phase and to the sum of both. The whole run is timed twice a round, with the installer's
// read-back check on and off (in turns which goes first), to show what the check costs.
//
//   update_run [--devserver PATH] [--work DIR] [--packages N] [--files F] [--kib K]
//              [--rate BYTES_PER_SECOND] [--runs R]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/config.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "service/records.h"
#include "support/fake_clock.h"
#include "update/archive_sizes.h"
#include "update/catalogue.h"
#include "update/catalogue_view.h"
#include "update/download.h"
#include "update/install.h"
#include "update/run_flags.h"
#include "update/run_state.h"
#include "update/run_view.h"
#include "update/update_list.h"
#include "update/update_run.h"
#include "update/write_barrier.h"

namespace {

using test_support::FakeClock;

class QuietPage final : public ICatalogueView, public IRunView {
 public:
  QString LoginName() const override { return QStringLiteral("bench"); }
  void SetUpdateButtonEnabled(bool) override {}
  void ShowStartCaption() override {}
  void SetStatusText(const QString&) override {}
  void SetDescription(const QString&) override {}
  void FocusList() override {}
  void ProductSoftwareChanged(const QString&, const QString&) override {}

  void RunStarted(const std::vector<int>&) override {}
  void PackageStarted(int, int, int, const QString&) override {}
  void RowChanged(int, const RowState&) override {}
  void CardSpaceChanged() override {}
  void DownloadsEnded(int) override {}
  void Notice(const JobNotice&) override {}
  void RunEndedWith(const RunResult&) override {}
};

class NoService final : public ICatalogueService {
 public:
  Answer ProductUpdateInfro(const QString&, int) override { return {}; }
  Answer PostBackServer(const QString&) override { return {}; }
};

// Incompressible bytes, stored in the archives, so the wire carries what the card receives.
QByteArray Noise(int seed, int size) {
  QByteArray data(size, Qt::Uninitialized);
  quint32 x = 2463534242u ^ static_cast<quint32>(seed * 2654435761u);
  for (char& b : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<char>(x);
  }
  return data;
}

bool WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

int Run(const QString& program, const QStringList& args, const QString& folder) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, args);
  if (!process.waitForFinished(-1)) return -1;
  return process.exitCode();
}

bool RemoveAll(const QString& path) {
  QDir dir(path);
  return !dir.exists() || dir.removeRecursively();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString devserver = QCoreApplication::applicationDirPath() + "/../tools/torvane-devserver";
  QString work;
  int packages = 8, files = 32, kib = 256, runs = 3;
  qint64 rate = 0;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--devserver") devserver = args[i + 1];
    else if (args[i] == "--work") work = args[i + 1];
    else if (args[i] == "--packages") packages = args[i + 1].toInt();
    else if (args[i] == "--files") files = args[i + 1].toInt();
    else if (args[i] == "--kib") kib = args[i + 1].toInt();
    else if (args[i] == "--rate") rate = args[i + 1].toLongLong();
    else if (args[i] == "--runs") runs = args[i + 1].toInt();
  }
  QTemporaryDir temp(work.isEmpty() ? QDir::tempPath() + "/update_run-XXXXXX" : work + "/update_run-XXXXXX");
  if (!temp.isValid()) return 1;
  const QString data = temp.path() + "/devserver";
  const QString program = temp.path() + "/program";
  const QString card = temp.path() + "/card";
  QDir().mkpath(program);

  // The service's mirror: one archive per package, made with Info-ZIP's zip (stored).
  std::vector<UpgradeItem> items;
  const QString stage = temp.path() + "/stage";
  for (int p = 0; p < packages; ++p) {
    const QString make = QString("MAKE%1").arg(p, 2, 10, QChar('0'));
    const QString top = stage + "/" + make + "/" + make;
    WriteFile(top + "/car.bmp", "BM");
    WriteFile(top + "/version.txt", "V6.00");
    WriteFile(top + "/EN.cfg", "cfg");
    for (int f = 0; f < files; ++f) WriteFile(top + QString("/Data/%1.dat").arg(f), Noise(p * 1000 + f, kib * 1024));
    const QString archive = make + "_V6.00_20260101_EN.zip";
    QDir().mkpath(data + "/mirror");
    if (Run("zip", {"-r", "-0", "-q", data + "/mirror/" + archive, make}, stage + "/" + make) != 0) {
      std::fprintf(stderr, "zip failed\n");
      return 1;
    }
    UpgradeItem item;
    item.software = make;
    item.version = "V6.00";
    item.language = "EN";
    item.filePath = archive;
    item.sdPath = "Scan/Make/" + make;
    items.push_back(item);
  }
  RemoveAll(stage);

  QProcess server;
  QStringList serverArgs{"--data", data, "--port", "0"};
  if (rate > 0) serverArgs << "--fault" << QString("path=/mirror/,rate=%1").arg(rate);
  server.start(devserver, serverArgs);
  QString mirror, downloadLink;
  while (server.waitForReadyRead(10000)) {
    bool ready = false;
    while (server.canReadLine()) {
      const QString line = QString::fromUtf8(server.readLine()).trimmed();
      if (line.startsWith("mirror=")) mirror = line.mid(7);
      if (line.startsWith("download=")) downloadLink = line.mid(9);
      if (line == "ready") ready = true;
    }
    if (ready) break;
  }
  if (mirror.isEmpty()) {
    std::fprintf(stderr, "the devserver did not start: %s\n", qPrintable(devserver));
    return 1;
  }

  FakeClock clock(FakeClock::kSystemTime);  // the program's fixed waits are skipped
  SetProgramFolder(program);
  QDir::setCurrent(program);
  SetDownloadMirrorBase(mirror);
  // The start of a run refreshes the download base from the server's link file.
  platform::WritePrivateProfileString("download", "Server", mirror, program + "/link.cfg");
  platform::WritePrivateProfileString("Setting", "DownloadLink", downloadLink, program + "/upload.cfg");
  platform::SetDriveRoot('E', card);

  QuietPage page;
  NoService service;
  std::vector<double> downloadTimes, installTimes, runTimes, uncheckedRunTimes;
  for (int r = 0; r < runs; ++r) {
    UpdateListTable list;
    Catalogue catalogue(page, list, service);
    catalogue.ProcessItems(items);
    catalogue.BuildRows();
    JobPlan plan;
    plan.cardRoot = "E:\\";
    for (int row = 0; row < list.RowCount(); ++row) {
      plan.tickedRows.push_back(row);
      plan.addresses[row] = catalogue.RowAddresses(row);
    }
    auto freshStart = [&] {
      RemoveAll(program + "/Update");
      RemoveAll(card);
      QDir().mkpath(card + "/Scan/Make");
      ClearArchiveSizesForTests();
      ClearFetchedList();
      ResetRunFlags();
    };

    // Downloads alone.
    freshStart();
    std::vector<QStringList> archives(plan.tickedRows.size());
    QElapsedTimer timer;
    timer.start();
    for (size_t k = 0; k < plan.tickedRows.size(); ++k) {
      const int row = plan.tickedRows[k];
      if (DownloadPackage(list, row, plan.addresses[row], catalogue.RowFolder(row), archives[k]) != 0) {
        std::fprintf(stderr, "download failed\n");
        return 1;
      }
    }
    downloadTimes.push_back(timer.elapsed() / 1000.0);

    // Installations alone, from the files just downloaded.
    RemoveAll(card);
    QDir().mkpath(card + "/Scan/Make");
    timer.restart();
    for (size_t k = 0; k < plan.tickedRows.size(); ++k) {
      const int row = plan.tickedRows[k];
      if (InstallPackageArchives(&list, plan.cardRoot + catalogue.RowFolder(row), false, row, archives[k]) != 0) {
        std::fprintf(stderr, "installation failed\n");
        return 1;
      }
    }
    installTimes.push_back(timer.elapsed() / 1000.0);

    // The whole run, with the read-back check on and off.
    for (int turn = 0; turn < 2; ++turn) {
      const bool checked = (turn + r) % 2 == 0;
      freshStart();
      SetReadBackVerification(checked);
      // A list of its own: the phases above wrote their progress into the first one's rows.
      UpdateListTable runList;
      Catalogue runCatalogue(page, runList, service);
      runCatalogue.ProcessItems(items);
      runCatalogue.BuildRows();
      UpdateRun run(page, runList, runCatalogue);
      timer.restart();
      run.Start({plan.cardRoot, QString(), plan.tickedRows});  // a blank card: any tool
      run.Wait();
      (checked ? runTimes : uncheckedRunTimes).push_back(timer.elapsed() / 1000.0);
      SetReadBackVerification(true);
      if (!run.Result().Succeeded() || !QFile::exists(card + "/Scan/Make/MAKE00/version.txt")) {
        std::fprintf(stderr, "the run did not install: end %d, outcome %d, %s\n",
                     static_cast<int>(run.Result().end), run.Result().outcome,
                     qPrintable(RunEndText(run.Result())));
        return 1;
      }
    }
  }
  server.terminate();
  server.waitForFinished(5000);

  const double download = Median(downloadTimes), install = Median(installTimes), run = Median(runTimes);
  const double megabytes = static_cast<double>(packages) * files * kib / 1024.0;
  std::printf("packages %d, %.0f MiB in all, mirror rate %s, %d runs (medians)\n", packages,
              megabytes, rate > 0 ? qPrintable(QString::number(rate) + " B/s") : "unlimited", runs);
  std::printf("download phase  %8.3f s\n", download);
  std::printf("install phase   %8.3f s\n", install);
  std::printf("whole run       %8.3f s\n", run);
  const double unchecked = Median(uncheckedRunTimes);
  std::printf("whole run, read-back check off %8.3f s: the check costs %.0f %%\n", unchecked,
              (run / unchecked - 1.0) * 100.0);
  std::printf("run / slower phase   %.2f\n", run / std::max(download, install));
  std::printf("run / sum of phases  %.2f\n", run / (download + install));
  return 0;
}
