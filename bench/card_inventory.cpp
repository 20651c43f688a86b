// Card inventory speed: ReadInventory over a generated card of 5,000 packages, reported as
// packages per second beside a plain `find` walking the same tree (both with a warm cache).
//
//   card_inventory [--work DIR] [--packages N] [benchmark options]
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "card/inventory.h"
#include "card_builder.h"
#include "platform/paths.h"

// The spawned find gets this process's environment, which posix_spawnp also searches for the
// program via PATH.
extern char** environ;

namespace {

// Absolute path of the generated card; main sets it before any benchmark runs, and it is mapped to
// drive E.
QString g_card;
// Set by --packages; atoi turns a non-number into 0. It is written into the card description,
// checked against ReadCard's count, and scales the packages/s rate of both benchmarks.
int g_packages = 5000;
// Counted once before the runs and only reported.
qint64 g_entries = 0;

// Each iteration reads the whole inventory of drive E, which main maps to g_card. The rate is
// g_packages times iterations per second: 5,000 packages over 20 iterations in 2 s gives 50,000/s.
void ReadCard(benchmark::State& state) {
  size_t found = 0;
  for (auto _ : state) {
    const CardInventory inventory = ReadInventory(QStringLiteral("E:\\"));
    found = inventory.packages.size() - 1;
    benchmark::DoNotOptimize(found);
  }
  // Only the last iteration's count is checked. It must be g_packages + 1 inventory entries; an
  // empty inventory wraps to the largest size_t and fails.
  if (found != static_cast<size_t>(g_packages)) state.SkipWithError("wrong package count");
  state.counters["packages/s"] =
      benchmark::Counter(double(g_packages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["entries"] = double(g_entries);
}

// find DIR > /dev/null, started without a shell.
void FindTree(benchmark::State& state) {
  // argv below points into this array, so it must outlive the loop.
  const QByteArray dir = QFile::encodeName(g_card);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets /dev/null as standard output, so printing the listing costs nothing.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(dir.constData()), nullptr};
    pid_t pid = 0;
    int status = 0;
    // Short-circuit order means waitpid runs only after a successful spawn. A spawn failure, a
    // death by signal or a non-zero exit each end the loop with an error.
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("find failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  // Same scale as ReadCard, so the two rows compare directly. Process start-up is part of each
  // iteration.
  state.counters["packages/s"] =
      benchmark::Counter(double(g_packages) * state.iterations(), benchmark::Counter::kIsRate);
}

// Keeps the console report and adds the ratio of the two at the end.
// With repetitions, the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Tabular output prints the counters as columns.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // Keys are the name before the first '/', e.g. "find/real_time" gives "find". A per-run time is
  // stored until a median arrives and overwrites it. After that, plain runs for that name are
  // ignored.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const std::string base = name.substr(0, name.find('/'));
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        medians_.insert(base);
      } else if (medians_.count(base)) {
        continue;
      }
      // Per-iteration wall time in the registered unit, milliseconds for both, so the ratio is
      // unitless.
      seconds_[base] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // operator[] yields 0 for a benchmark that never reported, and the check below then prints
    // nothing. For example, 120 ms against 40 ms prints 3.00x.
    const double inventory = seconds_["ReadInventory"], find = seconds_["find"];
    if (inventory > 0 && find > 0) {
      std::printf("\n%d packages, %lld entries: ReadInventory takes %.2fx the time of find\n",
                  g_packages, static_cast<long long>(g_entries), inventory / find);
    }
  }

 private:
  std::map<std::string, double> seconds_;
  std::set<std::string> medians_;
};

// Counts hidden entries too, without . and .. Linked folders count as one entry and are not
// entered, so a link loop cannot recurse forever.
qint64 CountEntries(const QString& folder) {
  qint64 count = 0;
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QFileInfo& entry : entries) {
    ++count;
    if (entry.isDir() && !entry.isSymLink()) count += CountEntries(entry.filePath());
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString work;
  // Unconsumed arguments go to benchmark::Initialize. A trailing --work or --packages with no
  // value lands here too.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc) {
      work = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--packages") == 0 && i + 1 < argc) {
      g_packages = std::atoi(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  // Owned only without --work. It lives to the end of main, keeping the card alive while the
  // benchmarks run.
  std::unique_ptr<QTemporaryDir> temporary;
  if (work.isEmpty()) {
    temporary = std::make_unique<QTemporaryDir>();
    work = temporary->path();
  }
  g_card = QDir(work).absoluteFilePath(QStringLiteral("card"));
  // Clears a card left in the same work folder by an earlier run.
  QDir(g_card).removeRecursively();
  QString error;
  const QString description =
      QStringLiteral("device TVN100000001\nsystem V10.20 EN DE\nlanguage EN DE CN\n"
                     "generate %1\n")
          .arg(g_packages);
  if (!cardbuilder::BuildCard(description, g_card, &error)) {
    std::fprintf(stderr, "card_inventory: %s\n", qPrintable(error));
    return 1;
  }
  // This walk also reads every folder once before any timed iteration.
  g_entries = CountEntries(g_card);
  // Maps the "E:\\" path that ReadCard reads onto the card.
  platform::SetDriveRoot('E', g_card);

  // Wall time is used because find's work runs in a child process. These names are the keys
  // RatioReporter looks up.
  benchmark::RegisterBenchmark("ReadInventory", ReadCard)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("find", FindTree)->Unit(benchmark::kMillisecond)->UseRealTime();
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
