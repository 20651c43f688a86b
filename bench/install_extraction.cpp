// Installation speed against Info-ZIP unzip: the same archive (a few thousand entries, a few
// hundred MiB) extracted by `unzip -o -q` (and `unzip -P` for the encrypted copy) and by
// InstallPackageArchives, each into a fresh folder beside the other: unzip alone, unzip followed
// by `sync` (on the card as the installer leaves it), and the installer with its read-back
// check off and on (it flushes the card either way). Prints the median times and the ratios.
//
//   install_extraction [--work DIR] [--entries N] [--kib K] [--per-folder F] [--runs R]
//                      [--plain-only] [--installer-only N] [--flush-compare]
//
// --flush-compare adds two timings of the installer, check off, that flush file by file instead
// of the card's file system at once: fdatasync of each file as it is closed, or of each file
// the archive wrote when the archive is done (then fsync of the folders written to).
// --installer-only N runs just the installer N times, check off, for a profiler to look at.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/card_io.h"
#include "platform/paths.h"
#include "update/install.h"
#include "update/password_extractor.h"
#include "update/write_barrier.h"
#include "support/fake_clock.h"

namespace {

using test_support::FakeClock;

// Package-like content: half of every file is noise, half is repetitive text, so the archive
// deflates to roughly two thirds of its size, like the tool's binaries and tables.
QByteArray Content(int index, int size) {
  QByteArray data;
  data.reserve(size);
  uint32_t state = 2166136261u ^ static_cast<uint32_t>(index);
  const QByteArray line =
      "DTC P" + QByteArray::number(index % 9000 + 1000) + " sensor circuit range/performance\r\n";
  for (int block = 0; data.size() < size; ++block) {
    const int end = std::min(size, static_cast<int>(data.size()) + 4096);
    if (block % 2 == 0) {
      while (data.size() < end) {
        state = state * 1664525u + 1013904223u;
        data.append(static_cast<char>(state >> 24));
      }
    } else {
      while (data.size() < end) data.append(line.left(end - static_cast<int>(data.size())));
    }
  }
  return data;
}

int Run(const QString& program, const QStringList& args, const QString& folder) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program, args);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

// Both programs must have written the same tree: same files, same bytes.
bool SameTree(const QString& a, const QString& b) {
  QStringList filesA, filesB;
  for (const auto& [root, files] : {std::pair{a, &filesA}, std::pair{b, &filesB}}) {
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files->append(QDir(root).relativeFilePath(it.next()));
    files->sort();
  }
  if (filesA != filesB) return false;
  for (const QString& name : filesA) {
    QFile fa(a + "/" + name), fb(b + "/" + name);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    if (fa.readAll() != fb.readAll()) return false;
  }
  return !filesA.isEmpty();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double CpuSeconds(int who) {
  struct rusage usage {};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall time and processor time (user + system) of one piece of work; the processor time of
// a child process is counted when `who` is RUSAGE_CHILDREN.
struct Timing {
  double wall = 0, cpu = 0;
};

Timing Measure(int who, const std::function<bool()>& work) {
  const double cpuBefore = CpuSeconds(who);
  QElapsedTimer timer;
  timer.start();
  if (!work()) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  return {static_cast<double>(timer.nsecsElapsed()) / 1e9, CpuSeconds(who) - cpuBefore};
}

// The card as the installer sees it, flushed file by file in place of one syncfs.
class PerFileFlushCard : public platform::CardIo {
 public:
  explicit PerFileFlushCard(bool atClose) : atClose_(atClose) {}
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = CardIo::Open(path, flags, mode);
    if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
      const std::string file = path;
      written_.push_back(file);
      folders_.insert(file.substr(0, file.rfind('/')));
    }
    return fd;
  }
  int Close(int fd) override {
    if (atClose_) ::fdatasync(fd);
    return CardIo::Close(fd);
  }
  int SyncFileSystem(const char*) override {
    if (!atClose_) {
      for (const std::string& file : written_) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        ::fdatasync(fd);
        ::close(fd);
      }
    }
    for (const std::string& folder : folders_) {
      if (CardIo::SyncFolder(folder.c_str()) != 0) return -1;
    }
    written_.clear();
    folders_.clear();
    return 0;
  }

 private:
  bool atClose_;
  std::vector<std::string> written_;
  std::set<std::string> folders_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString work = QDir::tempPath() + "/torvane-bench-install";
  int entries = 3000;
  int kib = 100;
  int runs = 3;
  int perFolder = 100;
  const QStringList args = app.arguments();
  const int kinds = args.contains("--plain-only") ? 1 : 2;
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--plain-only" || args[i] == "--flush-compare") {
      --i;
      continue;
    }
    if (args[i] == "--work") work = args[i + 1];
    else if (args[i] == "--entries") entries = args[i + 1].toInt();
    else if (args[i] == "--kib") kib = args[i + 1].toInt();
    else if (args[i] == "--runs") runs = args[i + 1].toInt();
    else if (args[i] == "--per-folder") perFolder = std::max(1, args[i + 1].toInt());
  }
  QDir().mkpath(work);
  const QString plain = work + "/EPB_V10.5_20260101_EN.zip";
  const QString encrypted = work + "/EPB_V10.5_20260101_DE.zip";
  const QString tag = QString("%1x%2/%3").arg(entries).arg(kib).arg(perFolder);
  QFile tagFile(work + "/tag");
  const bool built = QFile::exists(plain) && (kinds == 1 || QFile::exists(encrypted)) &&
                     tagFile.open(QIODevice::ReadOnly) && tagFile.readAll() == tag.toUtf8();
  tagFile.close();
  if (!built) {
    std::printf("building %d entries of %d KiB in %s\n", entries, kib, qPrintable(work));
    QDir(work + "/src").removeRecursively();
    QFile::remove(plain);
    QFile::remove(encrypted);
    for (int i = 0; i < entries; ++i) {
      const QString folder = QString("%1/src/EPB/d%2").arg(work).arg(i / perFolder, 2, 10, QChar('0'));
      QDir().mkpath(folder);
      QFile file(QString("%1/f%2.bin").arg(folder).arg(i, 4, 10, QChar('0')));
      if (!file.open(QIODevice::WriteOnly) || file.write(Content(i, kib * 1024)) != kib * 1024) return 1;
    }
    if (Run("zip", {"-q", "-r", plain, "EPB"}, work + "/src") != 0) return 1;
    if (kinds == 2 &&
        Run("zip", {"-q", "-r", "-P", kArchivePassword, encrypted, "EPB"}, work + "/src") != 0) {
      return 1;
    }
    QDir(work + "/src").removeRecursively();
    if (tagFile.open(QIODevice::WriteOnly)) tagFile.write(tag.toUtf8());
  }

  FakeClock clock(FakeClock::kSystemTime);  // the program's fixed waits are skipped
  const QString unzipOut = work + "/out-unzip";
  const QString ourOut = work + "/out-torvane";
  platform::SetDriveRoot('B', ourOut);

  const int profileRuns = args.indexOf("--installer-only") > 0
                              ? args.value(args.indexOf("--installer-only") + 1).toInt()
                              : 0;
  if (profileRuns > 0) {
    SetReadBackVerification(false);
    for (int run = 0; run < profileRuns; ++run) {
      QDir(ourOut).removeRecursively();
      QDir().mkpath(ourOut + "/Scan");
      const Timing ours = Measure(RUSAGE_SELF, [&] {
        return InstallPackageArchives(nullptr, "B:\\Scan\\EPB", false, 0, {plain}) == INSTALL_DONE;
      });
      std::printf("installer, check off: %.3f s wall, %.3f s cpu\n", ours.wall, ours.cpu);
    }
    return 0;
  }

  struct Result {
    const char* name;
    std::vector<double> unzipWall, unzipCpu, syncWall, offWall, offCpu, onWall, onCpu;
    std::vector<double> closeFlushWall, barrierFlushWall;
  } results[2] = {{"plain", {}, {}, {}, {}, {}, {}, {}, {}, {}},
                  {"encrypted", {}, {}, {}, {}, {}, {}, {}, {}, {}}};
  const bool flushCompare = args.contains("--flush-compare");
  for (int run = 0; run < runs; ++run) {
    for (int k = 0; k < kinds; ++k) {
      const QString& archive = k == 0 ? plain : encrypted;
      QStringList unzipArgs = {"-o", "-q"};
      if (k == 1) unzipArgs += {"-P", kArchivePassword};
      unzipArgs += {archive, "-d", unzipOut};
      const auto runUnzip = [&] {
        QDir(unzipOut).removeRecursively();
        QDir().mkpath(unzipOut);
        Run("sync", {}, work);
        const Timing unzip =
            Measure(RUSAGE_CHILDREN, [&] { return Run("unzip", unzipArgs, work) == 0; });
        const Timing sync = Measure(RUSAGE_CHILDREN, [&] { return Run("sync", {}, work) == 0; });
        results[k].unzipWall.push_back(unzip.wall);
        results[k].unzipCpu.push_back(unzip.cpu);
        results[k].syncWall.push_back(unzip.wall + sync.wall);
      };
      const auto runOurs = [&](bool readBack, int flush = 0) {
        QDir(ourOut).removeRecursively();
        QDir().mkpath(ourOut + "/Scan");
        Run("sync", {}, work);
        PerFileFlushCard perFile(flush == 1);
        if (flush != 0) platform::SetCardIo(&perFile);
        SetReadBackVerification(readBack);
        const Timing ours = Measure(RUSAGE_SELF, [&] {
          return InstallPackageArchives(nullptr, "B:\\Scan\\EPB", false, 0, {archive}) ==
                 INSTALL_DONE;
        });
        SetReadBackVerification(true);
        platform::SetCardIo(nullptr);
        if (flush != 0) {
          (flush == 1 ? results[k].closeFlushWall : results[k].barrierFlushWall).push_back(ours.wall);
          return;
        }
        (readBack ? results[k].onWall : results[k].offWall).push_back(ours.wall);
        (readBack ? results[k].onCpu : results[k].offCpu).push_back(ours.cpu);
      };
      // Rotate who goes first, so none always meets another's write-back.
      std::vector<std::function<void()>> order = {runUnzip, [&] { runOurs(false); },
                                                  [&] { runOurs(true); }};
      if (flushCompare) {
        order.push_back([&] { runOurs(false, 1); });
        order.push_back([&] { runOurs(false, 2); });
      }
      for (size_t i = 0; i < order.size(); ++i) order[(run + i) % order.size()]();
      if (run == 0 && !SameTree(unzipOut + "/EPB", ourOut + "/Scan/EPB")) {
        std::fprintf(stderr, "%s: the trees differ\n", results[k].name);
        return 1;
      }
    }
  }
  QDir(unzipOut).removeRecursively();
  QDir(ourOut).removeRecursively();

  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const double mib = static_cast<double>(entries) * kib / 1024.0;
  std::printf("%d entries, %.0f MiB, median of %d runs\n", entries, mib, runs);
  for (int k = 0; k < kinds; ++k) {
    const Result& r = results[k];
    const double unzip = Median(r.unzipWall), synced = Median(r.syncWall);
    const double off = Median(r.offWall), on = Median(r.onWall);
    std::printf("%-10s wall: unzip %.3f s  unzip+sync %.3f s  torvane check off %.3f s  on %.3f s\n"
                "%-10s   ratios check off: %.2f unzip, %.2f unzip+sync; check on: %.2f unzip, "
                "%.2f unzip+sync; the check costs %.0f %%\n"
                "%-10s   cpu: unzip %.3f s  torvane check off %.3f s (%.2f)  on %.3f s (%.2f)\n",
                r.name, unzip, synced, off, on, "", off / unzip, off / synced, on / unzip,
                on / synced, (on / off - 1.0) * 100.0, "", Median(r.unzipCpu), Median(r.offCpu),
                Median(r.offCpu) / Median(r.unzipCpu), Median(r.onCpu),
                Median(r.onCpu) / Median(r.unzipCpu));
    // Round by round, each installer run against the unzip run of its round: steadier than
    // the ratio of medians when the machine's speed drifts.
    std::vector<double> offPairs, onPairs;
    std::string offRuns;
    for (size_t i = 0; i < r.unzipWall.size(); ++i) {
      offPairs.push_back(r.offWall[i] / r.unzipWall[i]);
      onPairs.push_back(r.onWall[i] / r.unzipWall[i]);
      offRuns += QString::asprintf(" %.2f", offPairs.back()).toStdString();
    }
    std::printf("%-10s   round by round against unzip, median: check off %.2f, on %.2f; check "
                "off each round:%s\n",
                "", Median(offPairs), Median(onPairs), offRuns.c_str());
  }
  for (int k = 0; flushCompare && k < kinds; ++k) {
    const Result& r = results[k];
    const double syncfs = Median(r.offWall);
    std::printf("%-10s check off, flushed by: syncfs per archive %.3f s  fdatasync at each close "
                "%.3f s (%.2f)  fdatasync of each file per archive %.3f s (%.2f)\n",
                r.name, syncfs, Median(r.closeFlushWall), Median(r.closeFlushWall) / syncfs,
                Median(r.barrierFlushWall), Median(r.barrierFlushWall) / syncfs);
  }
  std::printf("peak resident size of the installer process: %.1f MiB\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
