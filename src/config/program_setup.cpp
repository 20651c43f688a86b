#include "config/program_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "config/config.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "text/language.h"

QString SingleInstanceName(const QString& programFolder) {
  return QStringLiteral("Kestrinvale Dovalink|") + programFolder;
}

QString ResolveProgramFolder(const QString& home) {
  QString folder = home;
  if (folder.isEmpty()) {
    folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                          : QDir::currentPath();
  }
  folder = QDir::cleanPath(QDir(folder).absolutePath());
  // The same folder reached through a link is still the same program.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? folder : canonical;
}

ProgramSession::ProgramSession() = default;
ProgramSession::~ProgramSession() { Shutdown(); }

StartupResult ProgramSession::Start(const StartupOptions& options) {
  const QString folder = ResolveProgramFolder(options.home);

  // Before anything else: a second instance must leave every file as it found it.
  if (options.singleInstance) {
    instance_ = std::make_unique<platform::SingleInstance>();
    if (!instance_->TryAcquire(SingleInstanceName(folder))) {
      instance_.reset();
      return StartupResult::AlreadyRunning;
    }
  }

  SetProgramFolder(folder);
  QDir::setCurrent(folder);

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
