/*
 * Percent-encodes the part of an address after its scheme and host. It works byte by byte over
 * UTF-8 and keeps escapes that are already there.
 */
#include "platform/url.h"

#include <cstring>

namespace platform {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QString Encode(const QString& text, qsizetype from, const char* alsoEncoded) {
  static const char kHex[] = "0123456789ABCDEF";
  const QByteArray bytes = text.mid(from).toUtf8();
  QByteArray out;
  out.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const auto u = static_cast<unsigned char>(c);
    // A '%' followed by two hex digits is an existing escape and passes through. For example,
    // "%2F" stays as it is, while "%zz" becomes "%25zz".
    const bool escape = c == '%' && i + 2 < bytes.size() && IsHexDigit(bytes[i + 1]) &&
                        IsHexDigit(bytes[i + 2]);
    const bool encode = u <= 0x20 || u >= 0x7f || (c == '%' && !escape) ||
                        std::strchr(alsoEncoded, c) != nullptr;
    if (!encode) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 0x0f];
  }
  // The prefix before from is put back untouched; only the tail has been encoded.
  return text.left(from) + QString::fromLatin1(out);
}

}  // namespace

QString EncodeUrl(const QString& url) {
  // Scheme and host stay as they are; the path (and a query) follow the first '/', '?' or '#'.
  qsizetype from = 0;
  // Without "://", from stays 0 and the whole text is encoded like a path.
  const qsizetype scheme = url.indexOf(QLatin1String("://"));
  if (scheme >= 0) {
    from = url.size();
    for (qsizetype i = scheme + 3; i < url.size(); ++i) {
      if (url[i] == u'/' || url[i] == u'?' || url[i] == u'#') {
        from = i;
        break;
      }
    }
  }
  return Encode(url, from, "\"<>^`{|}#");
}

QString EncodeUrlPath(const QString& path) { return Encode(path, 0, "\"<>^`{|}#?"); }

}  // namespace platform
