#pragma once
// "user.tmp" in the working folder: the remembered sign-in. The login name (UTF-8) XORed with
// one fixed byte, an eight-byte separator, the password (language code page) XORed with
// another. No lengths, no terminator. Readable by its owner only, since it holds the password
// barely hidden.
#include <QByteArray>
#include <optional>

inline constexpr const char* kRememberFileName = "user.tmp";
inline constexpr unsigned char kRememberNameMask = 0x5A;
inline constexpr unsigned char kRememberPasswordMask = 0x3C;

QByteArray RememberSeparator();  // CC CD CE CF D0 D1 D2 D3

struct RememberedSignIn {
  QByteArray nameUtf8;
  QByteArray password;  // in the language code page
};

QByteArray EncodeRememberFile(const RememberedSignIn& signIn);
// Splits at the first separator; nullopt when there is none.
std::optional<RememberedSignIn> DecodeRememberFile(const QByteArray& bytes);

// The file in the current folder. Reading: nullopt when it cannot be opened or holds no
// separator. Writing creates or truncates it with owner-only permissions.
std::optional<RememberedSignIn> ReadRememberFile();
bool WriteRememberFile(const RememberedSignIn& signIn);
void DeleteRememberFile();
