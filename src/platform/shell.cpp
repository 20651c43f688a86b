/*
 * Opens files on a Linux desktop. A Windows-form or native file name is resolved first. An
 * executable is then started detached with its parameters split like a command line, and any other
 * file goes to xdg-open. Shell() returns the IShell installed by SetShell or, while none is set,
 * the built-in system one, and ShellExecute forwards to whichever that is.
 */
#include "platform/shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <atomic>

#include "platform/paths.h"

namespace platform {
namespace {

class SystemShell final : public IShell {
 public:
  bool Execute(const QString& verb, const QString& file, const QString& parameters,
               const QString& directory, int /*show: no window of ours to hide*/) override {
    // Only "open", in any case, or an empty verb is accepted; any other verb fails before anything
    // is resolved or started.
    if (!verb.isEmpty() && verb.compare(QStringLiteral("open"), Qt::CaseInsensitive) != 0) {
      return false;
    }
    const QString path = NativePath(file);
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // A drive letter with no table entry, or a file that does not exist, fails here without
    // starting a process.
    if (!info.exists()) return false;
    // An empty directory stays empty, so the started process inherits the current working
    // directory.
    const QString workingDirectory = directory.isEmpty() ? QString() : NativePath(directory);
    if (info.isFile() && info.isExecutable()) {
      return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(parameters),
                                     workingDirectory);
    }
    // A document: the desktop's handler opens it.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {info.absoluteFilePath()},
                                   workingDirectory);
  }
};

SystemShell g_system;
std::atomic<IShell*> g_shell{nullptr};

}  // namespace

IShell& Shell() {
  IShell* shell = g_shell.load();
  // Reading the pointer once means a concurrent SetShell(nullptr) cannot leave a null being
  // dereferenced.
  return shell ? *shell : g_system;
}

void SetShell(IShell* shell) { g_shell.store(shell); }

bool ShellExecute(const QString& verb, const QString& file, const QString& parameters,
                  const QString& directory, int show) {
  return Shell().Execute(verb, file, parameters, directory, show);
}

}  // namespace platform
