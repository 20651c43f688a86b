/*
 * Keeps the remembered sign-in in one file. Encoding masks each part with its own byte and joins
 * the parts with the separator. Decoding splits at the first separator and unmasks. The read,
 * write and delete helpers work on that file in the working folder.
 */
#include "service/remember_file.h"

#include <QFile>

#include "platform/paths.h"
#include "platform/private_file.h"

namespace {

QByteArray Masked(QByteArray bytes, unsigned char mask) {
  // XOR with the same mask twice gives the bytes back, so one function both hides and reveals.
  for (char& byte : bytes) byte = char(static_cast<unsigned char>(byte) ^ mask);
  return bytes;
}

QString RememberPath() { return platform::NativePath(QString::fromLatin1(kRememberFileName)); }

}  // namespace

QByteArray RememberSeparator() { return QByteArray::fromHex("CCCDCECFD0D1D2D3"); }

QByteArray EncodeRememberFile(const RememberedSignIn& signIn) {
  return Masked(signIn.nameUtf8, kRememberNameMask) + RememberSeparator() +
         Masked(signIn.password, kRememberPasswordMask);
}

std::optional<RememberedSignIn> DecodeRememberFile(const QByteArray& bytes) {
  const QByteArray separator = RememberSeparator();
  const qsizetype at = bytes.indexOf(separator);
  if (at < 0) return std::nullopt;
  return RememberedSignIn{Masked(bytes.left(at), kRememberNameMask),
                          Masked(bytes.mid(at + separator.size()), kRememberPasswordMask)};
}

std::optional<RememberedSignIn> ReadRememberFile() {
  QFile file(RememberPath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return DecodeRememberFile(file.readAll());
}

bool WriteRememberFile(const RememberedSignIn& signIn) {
  return platform::WriteOwnerOnlyFile(RememberPath(), EncodeRememberFile(signIn));
}

// The result of the removal is ignored, so a missing file is not reported.
void DeleteRememberFile() { QFile::remove(RememberPath()); }
