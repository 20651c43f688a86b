/*
 * Writes a whole byte array into a native file that only its owner can read or write.
 */
#include "platform/private_file.h"

#include <QFile>

namespace platform {

bool WriteOwnerOnlyFile(const QString& nativePath, const QByteArray& bytes) {
  constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (nativePath.isEmpty()) return false;
  QFile file(nativePath);
  // The file is narrowed before it is truncated, so its old, wider permissions never cover the new
  // bytes.
  if (file.exists()) file.setPermissions(kOwnerOnly);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)) return false;
  const bool written = file.write(bytes) == bytes.size();
  file.close();
  return written && file.error() == QFileDevice::NoError;
}

}  // namespace platform
