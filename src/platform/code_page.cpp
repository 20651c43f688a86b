/*
 * Converts between Qt strings and narrow text in a Windows code page, using glibc iconv under the
 * name each number maps to; 0 means the locale's encoding. UTF-8 skips iconv entirely. A number
 * with no name, or a converter iconv cannot open, falls back to keeping ASCII and marking every
 * other character. Converters are cached per thread and per direction, and reset before each use.
 * Encoding records whether any character was replaced, which is all CanEncode reports.
 */
#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace platform {
namespace {

// Windows code page numbers -> glibc iconv names.
const char* IconvName(unsigned codePage) {
  switch (codePage) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 852: return "CP852";
    case 866: return "CP866";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28595: return "ISO-8859-5";
    case 28597: return "ISO-8859-7";
    case 28599: return "ISO-8859-9";
    case 28605: return "ISO-8859-15";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: return nullptr;
  }
}

// Code page 0: the locale's narrow encoding. A plain C locale (ASCII) is taken as UTF-8,
// which holds every ASCII text unchanged and does not turn the rest into question marks.
const char* LocaleName() {
  const char* codeset = ::nl_langinfo(CODESET);
  if (!codeset || !*codeset || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
      std::strcmp(codeset, "ASCII") == 0 || std::strcmp(codeset, "US-ASCII") == 0)
    return "UTF-8";
  return codeset;
}

// An unknown number gives an empty name, which callers treat like a converter that cannot be
// opened.
std::string NameFor(unsigned codePage) {
  if (codePage == 0) return LocaleName();
  const char* name = IconvName(codePage);
  return name ? name : "";
}

bool IsUtf8(const std::string& name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

// iconv descriptors are not safe to share between threads; each thread keeps its own.
class Converters {
 public:
  ~Converters() {
    for (auto& [key, cd] : handles_)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  iconv_t Get(const std::string& to, const std::string& from) {
    auto key = std::make_pair(to, from);
    auto it = handles_.find(key);
    if (it == handles_.end())
      it = handles_.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
    iconv_t cd = it->second;
    // Resetting the shift state keeps one conversion's leftover state out of the next.
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }

 private:
  std::map<std::pair<std::string, std::string>, iconv_t> handles_;
};

thread_local Converters t_converters;

int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A continuation byte or invalid lead counts as one byte, so a skip always moves forward.
  return 1;
}

// Runs iconv over the whole input. On a sequence the target cannot take (or the source does
// not allow), writes `replacement` and skips `skip(lead byte)` input bytes.
template <typename Skip>
bool Convert(iconv_t cd, const char* in, size_t inLength, const std::string& replacement,
             Skip skip, std::string* out) {
  bool clean = true;
  out->clear();
  out->reserve(inLength + 16);
  char buffer[4096];
  char* src = const_cast<char*>(in);
  size_t srcLeft = inLength;
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int err = errno;
    out->append(buffer, static_cast<size_t>(dst - buffer));
    // E2BIG only means the 4096-byte buffer filled. Its contents are already appended, so the loop
    // simply goes on.
    if (rc != static_cast<size_t>(-1) || err == E2BIG) continue;
    // Any other errno ends the conversion, keeping the partial output and returning false.
    if (err != EILSEQ && err != EINVAL) return false;
    clean = false;
    out->append(replacement);
    // EILSEQ and EINVAL both write one replacement and skip. For example, "€" (E2 82 AC in UTF-8)
    // going to CP437 stops at E2, gains one "?" and skips three bytes. The min keeps a sequence
    // cut short at the end from skipping past the input.
    const size_t n =
        std::min(srcLeft, static_cast<size_t>(skip(static_cast<unsigned char>(*src))));
    src += n;
    srcLeft -= n;
  }
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  // The closing call with no input flushes any pending shift sequence into the output.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out->append(buffer, static_cast<size_t>(dst - buffer));
  return clean;
}

// Narrow text of a code page iconv cannot open: keep the ASCII bytes, mark the rest.
QString AsciiOnly(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (unsigned char c : bytes) out.append(c < 0x80 ? QChar(c) : QChar(0xFFFD));
  return out;
}

std::string EncodeImpl(const QString& text, unsigned codePage, bool* clean) {
  *clean = true;
  const QByteArray utf8 = text.toUtf8();
  const std::string name = NameFor(codePage);
  if (IsUtf8(name)) return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
  std::string out;
  iconv_t cd = name.empty() ? reinterpret_cast<iconv_t>(-1)
                            : t_converters.Get(name, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (QChar c : text) {
      if (c.unicode() < 0x80) {
        out.push_back(static_cast<char>(c.unicode()));
      } else {
        // A surrogate pair yields a single "?", written for its high half, because the low half is
        // skipped.
        if (c.isLowSurrogate()) continue;
        out.push_back('?');
        *clean = false;
      }
    }
    return out;
  }
  *clean = Convert(cd, utf8.constData(), static_cast<size_t>(utf8.size()), "?",
                   Utf8SequenceLength, &out);
  return out;
}

}  // namespace

std::string FromWide(const QString& text, unsigned codePage) {
  bool clean;
  return EncodeImpl(text, codePage, &clean);
}

QString ToWide(const std::string& bytes, unsigned codePage) {
  const std::string name = NameFor(codePage);
  if (IsUtf8(name)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  iconv_t cd = name.empty() ? reinterpret_cast<iconv_t>(-1)
                            : t_converters.Get("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return AsciiOnly(bytes);
  std::string utf8;
  // The skip is always one byte, so each undecodable byte is replaced on its own; whether any were
  // replaced is not reported.
  Convert(cd, bytes.data(), bytes.size(), "\xEF\xBF\xBD", [](unsigned char) { return 1; },
          &utf8);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool CanEncode(const QString& text, unsigned codePage) {
  bool clean;
  EncodeImpl(text, codePage, &clean);
  return clean;
}

// Zero is always known because it maps to the locale's encoding; no converter is opened here.
bool IsKnownCodePage(unsigned codePage) {
  if (codePage == 0) return true;
  return IconvName(codePage) != nullptr;
}

}  // namespace platform
