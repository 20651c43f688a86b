#pragma once
// Files that hold personal details (sign-in, registration draft, the printed customer block):
// readable and writable by their owner only, from the moment they are created.
#include <QByteArray>
#include <QString>

namespace platform {

// Writes bytes to the native file, replacing what it held. A new file is created owner-only;
// an older one is narrowed to owner-only before anything is written into it. True when every
// byte was written.
bool WriteOwnerOnlyFile(const QString& nativePath, const QByteArray& bytes);

}  // namespace platform
