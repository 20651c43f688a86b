#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// A lock file naming no owner was left by a start killed between making it and writing it.
// A live owner holds the file's native lock from its making on: a free one is nobody's.
bool TakeOverOwnerless(QLockFile& lock) {
  qint64 pid = 0;
  QString host, application;
  if (lock.error() != QLockFile::LockFailedError || lock.getLockInfo(&pid, &host, &application)) {
    return false;
  }
  const int fd = ::open(QFile::encodeName(lock.fileName()).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free && lock.removeStaleLockFile();
}

}  // namespace

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() { Release(); }

QString SingleInstance::LockFilePath(const QString& name) {
  // Read the variable directly: Qt's runtime location warns and makes a folder when unset.
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
  // The name may hold any character; the file name must not.
  const QByteArray digest =
      QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return folder + QStringLiteral("/torvane-") + QString::number(::getuid()) +
         QLatin1Char('-') + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

bool SingleInstance::TryAcquire(const QString& name) {
  Release();
  auto lock = std::make_unique<QLockFile>(LockFilePath(name));
  // Only a dead owner makes the lock stale, however long the owner has been running.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0) && !(TakeOverOwnerless(*lock) && lock->tryLock(0))) return false;
  lock_ = std::move(lock);
  return true;
}

void SingleInstance::Release() {
  if (lock_) lock_->unlock();
  lock_.reset();
}

bool SingleInstance::Held() const { return lock_ != nullptr; }

}  // namespace platform
