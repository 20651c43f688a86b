// torvane-updater: applies the client's own update archive to a versioned portable copy once the
// client has ended, then starts the client again.
//   torvane-updater KS_helpwith ARCHIVE [--restart PROGRAM] [--home DIR] [--wait SECONDS]
// ARCHIVE is relative to the program folder (the current folder unless --home is given) and
// may use backslashes, as the client hands it over.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>

#include "startup/program_setup.h"
#include "platform/single_instance.h"
#include "update/client_swap.h"
#include "update/self_update.h"
#include "update/update_job.h"
#include "version/client_version.h"

namespace {

void Say(const QString& text) { std::fprintf(stderr, "torvane-updater: %s\n", qPrintable(text)); }

// The client holds its program folder's lock until it has ended.
bool WaitForClient(platform::SingleInstance& lock, const QString& folder, int seconds) {
  QDeadlineTimer deadline(seconds * 1000);
  while (!lock.TryAcquire(SingleInstanceName(folder))) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(200);
  }
  return true;
}

bool StartClient(const QString& folder, const QString& program) {
  return QProcess::startDetached(folder + QLatin1Char('/') + program, {}, folder);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("torvane-updater"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(ClientVersionText()));

  QCommandLineParser parser;
  const QCommandLineOption restart(QStringLiteral("restart"), QString(), QStringLiteral("PROGRAM"));
  const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
  const QCommandLineOption wait(QStringLiteral("wait"), QString(), QStringLiteral("SECONDS"),
                                QStringLiteral("120"));
  parser.addOptions({restart, home, wait});
  parser.addVersionOption();
  parser.process(app);
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 2 || positional[0] != QLatin1String("KS_helpwith")) {
    Say(QStringLiteral("usage: torvane-updater KS_helpwith ARCHIVE [--restart PROGRAM] [--home DIR]"));
    return 2;
  }
  const QString program = parser.value(restart);
  if (!program.isEmpty() && !QStringList{"torvane", "torvane-cli"}.contains(program)) {
    Say(QStringLiteral("--restart takes torvane or torvane-cli"));
    return 2;
  }
  const QString folder =
      QFileInfo(parser.isSet(home) ? parser.value(home) : QDir::currentPath()).canonicalFilePath();
  QString archive = positional[1];
  archive.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QDir::isRelativePath(archive)) archive = folder + QLatin1Char('/') + archive;
  const QString offered = VersionFromArchiveNames({QFileInfo(archive).fileName()});

  platform::SingleInstance lock;
  if (folder.isEmpty() || !WaitForClient(lock, folder, parser.value(wait).toInt())) {
    Say(QStringLiteral("the client did not end; nothing was changed"));
    return 3;
  }
  SwapResult result = ApplyClientArchive(folder, archive);
  if (result.applied) {
    Say(QStringLiteral("%1 replaced %2").arg(result.version, result.previous));
  } else {
    Say(QStringLiteral("%1 was not applied: %2").arg(offered, result.error));
    WriteUpdaterFailureNote(folder, offered, result.error);
  }
  lock.Release();

  if (!program.isEmpty() && !StartClient(folder, program)) {
    if (result.applied && SwitchCurrentVersion(folder, result.previous)) {
      // The new version does not start: back to the one that did.
      Say(QStringLiteral("%1 does not start; back to %2").arg(result.version, result.previous));
      WriteUpdaterFailureNote(folder, result.version, QStringLiteral("the new version does not start"));
      result.applied = false;
      StartClient(folder, program);
    } else {
      Say(QStringLiteral("cannot start %1").arg(program));
    }
  }
  if (result.applied) PruneVersions(folder, result.version, result.previous);
  return result.applied ? 0 : 1;
}
