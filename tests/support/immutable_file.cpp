/*
 * Sets or clears the Linux immutable attribute through the file flag ioctls; Set() turns it on and
 * remembers the path, and the destructor turns it off again for that path alone.
 */
#include "support/immutable_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace test_support {
namespace {

bool ChangeFlag(const QString& path, bool on, QString* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  int flags = 0;
  // Reads the current flags and writes them back with only the immutable bit changed, so the
  // file's other flags stay as they were.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!done) *error = QStringLiteral("immutable flag: ") + QString::fromLocal8Bit(std::strerror(errno));
  ::close(fd);
  return done;
}

}  // namespace

ImmutableFile::~ImmutableFile() {
  QString ignored;
  // path_ is filled only after a successful Set(), so without one nothing is touched here.
  if (!path_.isEmpty()) ChangeFlag(path_, false, &ignored);
}

bool ImmutableFile::Set(const QString& nativePath) {
  if (!ChangeFlag(nativePath, true, &error_)) return false;
  path_ = nativePath;
  return true;
}

}  // namespace test_support
