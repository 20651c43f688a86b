// DownloadPackage against `curl -o` for the same file from the same loopback server (the
// devserver's mirror), alternating runs, and the peak resident size of this process after a
// large download. Prints the median throughputs, their ratio and the peak.
//
//   download_throughput [--devserver PATH] [--work DIR] [--mib N] [--rss-mib M] [--runs R]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/config.h"
#include "update/archive_sizes.h"
#include "update/download.h"
#include "update/run_flags.h"
#include "update/update_list.h"

namespace {

// Bytes per MiB.
constexpr qint64 kMiB = 1024 * 1024;

// User plus system seconds of this process (RUSAGE_SELF) or of waited-for children
// (RUSAGE_CHILDREN). Callers take differences.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// On Linux ru_maxrss is in KiB. It is a peak over the process's life, so it never falls.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes exactly `bytes` of pseudo-random data in 1 MiB chunks, the last one cut short: 1.5 MiB is
// written as 1 MiB then 0.5 MiB. The fixed seed gives the same content every run.
bool WriteFile(const QString& path, qint64 bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // Left uninitialized because every byte is overwritten before the first write.
  QByteArray chunk(static_cast<qsizetype>(kMiB), Qt::Uninitialized);
  quint32 state = 12345;
  for (qint64 done = 0; done < bytes; done += chunk.size()) {
    for (char& c : chunk) {
      state = state * 1664525u + 1013904223u;
      c = static_cast<char>(state >> 24);
    }
    if (file.write(chunk.constData(), std::min<qint64>(chunk.size(), bytes - done)) < 0)
      return false;
  }
  return true;
}

// Takes the element at size/2 after sorting. For an even count that is the upper middle: {1,2,3,4}
// gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One run of `curl -s -o`; seconds, or a negative value when it failed.
double RunCurl(const QString& url, const QString& out, qint64 expected) {
  // Removed first so a stale file cannot pass the size check. The timing includes starting curl.
  QFile::remove(out);
  QElapsedTimer timer;
  timer.start();
  const int code = QProcess::execute(QStringLiteral("curl"), {"-s", "-S", "-o", out, url});
  const double seconds = timer.nsecsElapsed() / 1e9;
  // A run succeeds only with exit code 0 and exactly the expected size.
  return code == 0 && QFileInfo(out).size() == expected ? seconds : -1;
}

// One DownloadPackage of the address into a fresh Update folder entry; seconds or negative.
double RunDownload(const QString& url, const QString& localName, qint64 expected) {
  // A one-row list with empty columns, downloaded as row 0.
  UpdateListTable list;
  list.AppendRow(QStringList(kUpdateListColumns, QString()));
  QFile::remove(QDir::current().filePath(QStringLiteral("Update/") + localName));
  // Shared state is reset so every timed download starts from the same state.
  ClearArchiveSizesForTests();
  ClearFetchedList();
  ResetRunFlags();
  QStringList localFiles;
  QElapsedTimer timer;
  timer.start();
  const int result = DownloadPackage(list, 0, {url}, QStringLiteral("Scan\\BENCH"), localFiles);
  const double seconds = timer.nsecsElapsed() / 1e9;
  const QString local = QDir::current().filePath(QStringLiteral("Update/") + localName);
  // The file is looked for under Update/ of the current folder, which main sets to the program
  // folder.
  const bool ok = result == kDownloadDone && QFileInfo(local).size() == expected;
  if (!ok) std::fprintf(stderr, "DownloadPackage gave %d, %lld bytes\n", result,
                        static_cast<long long>(QFileInfo(local).size()));
  return ok ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString devserver = QCoreApplication::applicationDirPath() + "/../tools/torvane-devserver";
  QString work;
  qint64 mib = 512;
  qint64 rssMib = 1024;
  int runs = 3;
  const QStringList args = app.arguments();
  // Arguments are read in pairs, so an unknown name also skips its value and a trailing name
  // without a value is ignored.
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--devserver") devserver = args[i + 1];
    else if (args[i] == "--work") work = args[i + 1];
    else if (args[i] == "--mib") mib = args[i + 1].toLongLong();
    else if (args[i] == "--rss-mib") rssMib = args[i + 1].toLongLong();
    else if (args[i] == "--runs") runs = args[i + 1].toInt();
  }
  // QTemporaryDir fills in XXXXXX and removes the folder when main returns.
  QTemporaryDir temp(work.isEmpty() ? QDir::tempPath() + "/download_throughput-XXXXXX"
                                    : work + "/download_throughput-XXXXXX");
  if (!temp.isValid()) return 1;

  const QString data = temp.path() + "/devserver";
  const QString name = QStringLiteral("BENCH_V1.00_20240101_EN.zip");
  const QString bigName = QStringLiteral("HUGE_V1.00_20240101_EN.zip");
  // Both files exist before the server starts: mib (512 by default) for the timed runs and rssMib
  // (1024) for the peak measurement.
  if (!WriteFile(data + "/mirror/Bench/" + name, mib * kMiB) ||
      !WriteFile(data + "/mirror/Bench/" + bigName, rssMib * kMiB)) {
    std::fprintf(stderr, "cannot write the test files below %s\n", qPrintable(data));
    return 1;
  }

  QProcess server;
  server.setProcessChannelMode(QProcess::SeparateChannels);
  // Port 0 leaves the choice of port open. The server announces its mirror address on standard
  // output.
  server.start(devserver, {"--data", data, "--port", "0"});
  QString mirror;
  bool ready = false;
  // Each wait lasts up to 60 s. If the server exits or stays silent, the loop ends with ready
  // false.
  while (!ready && server.waitForReadyRead(60000)) {
    while (server.canReadLine()) {
      const QString line = QString::fromUtf8(server.readLine()).trimmed();
      if (line.startsWith("mirror=")) mirror = line.mid(7);
      if (line == "ready") ready = true;
    }
  }
  if (!ready || mirror.isEmpty()) {
    std::fprintf(stderr, "the devserver did not start: %s\n", qPrintable(devserver));
    return 1;
  }

  const QString program = temp.path() + "/program";
  QDir().mkpath(program);
  // RunDownload's Update/ path is relative to the current folder, hence both calls.
  SetProgramFolder(program);
  QDir::setCurrent(program);
  const QString url = mirror + "Bench/" + name;
  const QString curlOut = temp.path() + "/curl.out";
  const qint64 size = mib * kMiB;
  // Taken before any download, for the final comparison.
  const long baseline = PeakRssKiB();

  // The result is ignored; this only warms the page cache.
  RunCurl(url, curlOut, size);  // warm the page cache for both
  QFile::remove(curlOut);
  std::vector<double> curlTimes, ourTimes;
  double ourCpu = 0, curlCpu = 0;
  const QString ourOut = QDir::current().filePath(QStringLiteral("Update/") + name);
  auto timeOurs = [&] {
    // RUSAGE_SELF covers every thread of this process during the download.
    const double before = CpuSeconds(RUSAGE_SELF);
    const double seconds = RunDownload(url, name, size);
    ourCpu += CpuSeconds(RUSAGE_SELF) - before;
    QFile::remove(ourOut);  // outside the measured time, as for curl
    return seconds;
  };
  auto timeCurl = [&] {
    // Only finished, waited-for children count. QProcess::execute waits, so curl's time is in by
    // the time it returns.
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    const double seconds = RunCurl(url, curlOut, size);
    curlCpu += CpuSeconds(RUSAGE_CHILDREN) - before;
    QFile::remove(curlOut);
    return seconds;
  };
  for (int run = 0; run < runs; ++run) {
    // Alternate which goes first, so neither always follows the other's clean-up.
    double a = 0, b = 0;
    if (run % 2 == 0) {
      a = timeOurs();
      b = timeCurl();
    } else {
      b = timeCurl();
      a = timeOurs();
    }
    // One failed run aborts everything with status 1.
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    ourTimes.push_back(a);
    curlTimes.push_back(b);
    std::printf("run %d: DownloadPackage %.3f s, curl %.3f s\n", run + 1, a, b);
  }
  const double ours = Median(ourTimes);
  const double curl = Median(curlTimes);
  const double mb = static_cast<double>(size) / kMiB;
  std::printf("file: %lld MiB\n", static_cast<long long>(mib));
  std::printf("DownloadPackage: median %.3f s, %.0f MiB/s\n", ours, mb / ours);
  std::printf("curl -o:         median %.3f s, %.0f MiB/s\n", curl, mb / curl);
  // Equal to our throughput over curl's: ours 2.0 s and curl 1.6 s gives 0.80.
  std::printf("throughput ratio (DownloadPackage / curl): %.2f\n", curl / ours);
  // A mean over the runs, not a median.
  std::printf("CPU time per run: DownloadPackage %.3f s, curl %.3f s\n", ourCpu / runs,
              curlCpu / runs);

  // Run after the timed runs. The peak that follows covers every download in this process, not
  // only this one.
  const double big = RunDownload(mirror + "Bench/" + bigName, bigName, rssMib * kMiB);
  QFile::remove(QDir::current().filePath(QStringLiteral("Update/") + bigName));
  if (big < 0) return 1;
  std::printf("peak RSS: %.1f MiB before the downloads, %.1f MiB after a %lld MiB download\n",
              baseline / 1024.0, PeakRssKiB() / 1024.0, static_cast<long long>(rssMib));

  server.terminate();
  // Waits up to 15 s for the server to exit.
  server.waitForFinished(15000);
  return 0;
}
