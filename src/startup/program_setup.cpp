#include "startup/program_setup.h"

#include <QDir>
#include <QFileInfo>

#include "config/config.h"
#include "config/program_location.h"
#include "log/log.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "text/language.h"

QString SingleInstanceName(const QString& programFolder) {
  return QStringLiteral("Kestrinvale Dovalink|") + programFolder;
}

QString ResolveProgramFolder(const QString& home) { return LocateProgram(home).programFolder; }

QString ProgramFolderMissingText(const QString& home) {
  return QStringLiteral("The program folder \"%1\" does not exist or cannot be entered.")
      .arg(QDir::toNativeSeparators(ResolveProgramFolder(home)));
}

ProgramSession::ProgramSession() = default;
ProgramSession::~ProgramSession() { Shutdown(); }

StartupResult ProgramSession::Start(const StartupOptions& options) {
  ProgramLocation location = LocateProgram(options.home);
  // An installed copy's per-user folder is made before its lock can name it.
  PrepareProgramFolder(location);
  // Without its folder the program would write its Update folder and logs wherever it was
  // started from.
  const QFileInfo chosen(location.programFolder);
  if (!chosen.isDir() || !chosen.isExecutable()) return StartupResult::FolderMissing;
  const QString canonical = chosen.canonicalFilePath();
  if (!canonical.isEmpty()) location.programFolder = canonical;
  const QString folder = location.programFolder;

  // Before anything else: a second instance must leave every file as it found it.
  if (options.singleInstance) {
    instance_ = std::make_unique<platform::SingleInstance>();
    if (!instance_->TryAcquire(SingleInstanceName(folder))) {
      instance_.reset();
      return StartupResult::AlreadyRunning;
    }
  }

  if (!QDir::setCurrent(folder)) {
    Shutdown();
    return StartupResult::FolderMissing;
  }
  SetProgramFolder(folder);
  InstallPlatformLogSink();
  location.programFolder = ProgramFolder();
  SetCurrentLocation(location);

  ReloadLanguage();  // a new session reads Dovalink.cfg of its own folder
  LoadDownloadMirror();

  // The working folder of downloads; a failure shows later where it is written to.
  const QString update = platform::NativePath(QStringLiteral("Update"));
  if (!QFileInfo(update).isDir()) QDir().mkdir(update);

  return StartupResult::Ready;
}

void ProgramSession::Shutdown() {
  if (instance_) instance_->Release();
  instance_.reset();
}
