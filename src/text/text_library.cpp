/*
 * Reads texts from a language's text library file: a 24-byte header, then a sorted index of
 * fixed-length keys, each followed by a big-endian record offset. Records are made of
 * length-prefixed pieces, and from version 257 on the file ends in a trailer. CDataSheet opens the
 * file under its plain or scrambled alternate name, checks the header and finds records by binary
 * search. GetStdText and Tx open a fresh sheet per call, while GetTextFromTextLib and
 * GetTextFromTextLibEx share one sheet under a mutex; FillPlaceholders then fills in values.
 */
#include "text/text_library.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "config/config.h"
#include "config/program_location.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "text/language.h"

namespace {

// ReadHeader refuses any file whose first seven bytes differ from this signature.
constexpr char kMagic[7] = {'K', 'E', 'S', 'T', 'R', 'I', 'N'};
constexpr int kTrailerMax = 400;
// FindRecord stores a piece longer than this as two CBinary values, head then rest.
constexpr int kSplitPiece = 32700;
constexpr int kIndexBase = 24;

// The scrambling key word and offset table of alternate library names.
constexpr char kScrambleWord[12] = "Kestrinvale";
constexpr uint8_t kScrambleTable[7] = {0x13, 0x27, 0x05, 0x3B, 0x11, 0x2D, 0x09};

// Most significant byte first: bytes 00 00 01 02 give 258.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Returns a twelve-byte prefix made from the key word and table, then each name byte plus the
// key-word byte at its position modulo 12. A sum that wraps to zero becomes 1, so the result never
// holds a zero byte.
std::string ScrambleName(const std::string& base) {
  uint8_t key[12];
  std::memcpy(key, kScrambleWord, sizeof key);
  std::string part2;
  part2.reserve(base.size());
  for (size_t i = 0; i < base.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(static_cast<uint8_t>(base[i]) + key[i % 12]);
    part2.push_back(static_cast<char>(b == 0 ? 1 : b));
  }
  std::string part1;
  for (int j = 0; j < 12; ++j) {
    uint8_t b = static_cast<uint8_t>(key[j] + kScrambleTable[j % 7]);
    part1.push_back(static_cast<char>(b == 0 ? 1 : b));
  }
  return part1 + part2;
}

std::string LibraryFileName() { return Language().prefix + "text.cbf"; }

// The process-wide sheet of GetTextFromTextLib and GetTextFromTextLibEx.
std::mutex g_sheetMutex;
// Freed only by ResetTextLibraryForTests; a sheet whose open failed is kept and retried.
CDataSheet* g_sheet = nullptr;

// The caller must hold g_sheetMutex. The shared sheet reads from the data folder itself, while
// GetStdText and TextLibraryReadable read from its language subfolder.
CDataSheet& SharedSheetLocked() {
  if (!g_sheet) g_sheet = new CDataSheet(true);
  if (g_sheet->State() != 0) g_sheet->OpenSheet(LibraryFileName());
  return *g_sheet;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digit pairs -> identifier; a pair that is not hexadecimal gives an empty identifier.
// A lone last digit is read as a pair of its own.
CBinary IdentifierFromHex(const std::string& text) {
  std::string bytes;
  // Example: "0A1" gives bytes 0x0A and 0x01, the lone last digit standing alone.
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    if (high < 0) return {};
    if (i + 1 < text.size()) {
      const int low = HexValue(text[i + 1]);
      if (low < 0) return {};
      bytes.push_back(static_cast<char>(high * 16 + low));
    } else {
      bytes.push_back(static_cast<char>(high));
    }
  }
  if (bytes.size() > static_cast<size_t>(CBinary::kMaxLength)) return {};
  return CBinary(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

struct CDataSheet::File {
  int fd = -1;
  ~File() {
    if (fd >= 0) ::close(fd);
  }
};

CDataSheet::CDataSheet(bool useProgramFolder) : useProgramFolder_(useProgramFolder) {}
CDataSheet::~CDataSheet() { Close(); }

// Sets state -1 and clears the hint, since index positions remembered for the old file mean
// nothing for the next one.
void CDataSheet::Close() {
  file_.reset();
  fileSize_ = 0;
  state_ = -1;
  lastKey_.Clear();
  lastIndex_ = -1;
}

bool CDataSheet::ReadAt(int64_t offset, void* buffer, int64_t length) {
  if (!file_ || offset < 0 || length < 0 || offset > fileSize_ || length > fileSize_ - offset)
    return false;
  auto* out = static_cast<char*>(buffer);
  while (length > 0) {
    // pread leaves the file position unchanged. Short reads continue and an interrupted call is
    // retried, while end of file fails the whole read.
    const ssize_t n = ::pread(file_->fd, out, static_cast<size_t>(length), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += n;
    length -= n;
  }
  return true;
}

bool CDataSheet::OpenNative(const QString& path) {
  if (path.isEmpty()) return false;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  file_ = std::make_unique<File>();
  file_->fd = fd;
  fileSize_ = st.st_size;
  return true;
}

bool CDataSheet::OpenSheet(const std::string& fileName) {
  if (fileName.empty()) return false;
  // The texts are read-only data: an installed copy reads them where the package put them.
  const QString folder = useProgramFolder_ ? DataFolder() + QLatin1Char('\\')
                                           : DataFolder() + QStringLiteral("\\language\\");
  // Closing first means a failed open leaves no earlier file or hint in use.
  Close();
  const unsigned codePage = Language().codePage;
  if (!OpenNative(platform::NativePath(folder + platform::ToWide(fileName, codePage)))) {
    const std::string alternate = ScrambledLibraryName(fileName, codePage);
    if (alternate.empty() ||
        !OpenNative(platform::NativePath(folder + QString::fromLatin1(alternate.c_str())))) {
      state_ = -1;
      return false;
    }
  }
  if (!ReadHeader()) {
    Close();
    return false;
  }
  state_ = 0;
  return true;
}

bool CDataSheet::ReadHeader() {
  uint8_t header[kIndexBase];
  if (!ReadAt(0, header, sizeof header)) return false;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
  // The version is little-endian in bytes 8 and 9, while the entry count in bytes 20 to 23 is
  // big-endian.
  version_ = header[8] | (header[9] << 8);
  keyLength_ = header[12];
  headerByte14_ = header[14] - 3;
  indexBase_ = kIndexBase;
  entryCount_ = BigEndian32(header + 20);
  if (keyLength_ == 0) return false;
  // The whole index must lie inside the file.
  const int64_t indexEnd = indexBase_ + int64_t{entryCount_} * (keyLength_ + 4);
  // Example: key length 6 makes 10-byte entries, so 100 entries need a file of at least 1024
  // bytes.
  if (indexEnd > fileSize_) return false;

  trailer_.clear();
  // From version 257 on, a trailer ends the file. Its length is the last two bytes, little-endian,
  // and it must fit between the index and those bytes.
  if (version_ > 256) {
    uint8_t length[2];
    if (fileSize_ < 2 || !ReadAt(fileSize_ - 2, length, 2)) return false;
    const int t = length[0] | (length[1] << 8);
    if (t > kTrailerMax || t > fileSize_ - 2 - indexEnd) return false;
    trailer_.assign(static_cast<size_t>(t), '\0');
    if (t > 0 && !ReadAt(fileSize_ - 2 - t, trailer_.data(), t)) return false;
  }
  return true;
}

CBinaryGroup CDataSheet::FindRecord(const CBinary& key) {
  CBinaryGroup group;
  // A closed sheet or a key of another length finds nothing, which GroupToText turns into an empty
  // text.
  if (!file_ || state_ != 0 || key.Length() != keyLength_) return group;
  const int entrySize = keyLength_ + 4;
  std::vector<uint8_t> probeKey(static_cast<size_t>(keyLength_));

  auto compareAt = [&](int64_t index, int* result) {
    ++indexReads_;
    if (!ReadAt(indexBase_ + index * entrySize, probeKey.data(), keyLength_)) return false;
    *result = std::memcmp(key.Data(), probeKey.data(), static_cast<size_t>(keyLength_));
    return true;
  };

  int64_t found = -1;
  const int n = key.Length();
  // After a hit, a key equal to the last one except for a last byte one higher is tried only at
  // the next index entry. For example, after a key ending in byte 01 was found at entry 40, one
  // ending in 02 is compared with entry 41 alone and gives no text if that entry differs.
  const bool hint = lastKey_.Length() == n && n > 1 &&
                    std::memcmp(lastKey_.Data(), key.Data(), static_cast<size_t>(n - 1)) == 0 &&
                    key.At(n - 1) == lastKey_.At(n - 1) + 1;
  if (hint) {
    const int64_t probe = lastIndex_ + 1;
    int cmp = 1;
    if (probe < int64_t{entryCount_} && compareAt(probe, &cmp) && cmp == 0) found = probe;
  } else {
    int64_t low = 0;
    int64_t high = int64_t{entryCount_} - 1;
    while (low <= high) {
      const int64_t probe = (low + high) / 2;
      int cmp;
      if (!compareAt(probe, &cmp)) return group;
      if (cmp == 0) {
        found = probe;
        break;
      }
      if (cmp < 0) high = probe - 1;
      else low = probe + 1;
    }
  }
  if (found < 0) return group;

  lastKey_ = key;
  lastIndex_ = found;

  uint8_t offsetBytes[4];
  if (!ReadAt(indexBase_ + found * entrySize + keyLength_, offsetBytes, 4)) return group;
  // A record is a one-byte piece count, then per piece a big-endian 16-bit length and that many
  // bytes; a zero length ends it early.
  int64_t offset = BigEndian32(offsetBytes);
  uint8_t count;
  if (!ReadAt(offset, &count, 1)) return group;
  ++offset;
  std::vector<uint8_t> piece;
  for (int i = 0; i < count; ++i) {
    uint8_t lengthBytes[2];
    if (!ReadAt(offset, lengthBytes, 2)) return {};
    offset += 2;
    const int length = (lengthBytes[0] << 8) | lengthBytes[1];
    if (length == 0) break;
    piece.resize(static_cast<size_t>(length));
    // A record reaching past the end of the file is corrupt: no text at all.
    if (!ReadAt(offset, piece.data(), length)) return {};
    offset += length;
    const int first = length > kSplitPiece ? kSplitPiece : length;
    CBinary head(piece.data(), first);
    if (head.Length() != first) return group;  // out of memory: keep what we have
    group.push_back(std::move(head));
    if (length > first) {
      CBinary rest(piece.data() + first, length - first);
      if (rest.Length() != length - first) return group;
      group.push_back(std::move(rest));
    }
  }
  return group;
}

// Joins the two halves when the group has exactly two entries, otherwise uses only the first, and
// cuts at the first zero byte.
std::string GroupToText(const CBinaryGroup& group) {
  auto upToZero = [](const std::string& bytes) {
    const size_t zero = bytes.find('\0');
    return zero == std::string::npos ? bytes : bytes.substr(0, zero);
  };
  auto bytesOf = [](const CBinary& piece) {
    return std::string(reinterpret_cast<const char*>(piece.Data()),
                       static_cast<size_t>(piece.Length()));
  };
  if (group.empty()) return {};
  if (group.size() == 2) return upToZero(bytesOf(group[0]) + bytesOf(group[1]));
  return upToZero(bytesOf(group[0]));
}

// Upper-cases the name, requires the .CBF ending and drops the last three characters, keeping the
// dot. It then scrambles the rest and writes each byte as upper-case hex without padding, so 0x0A
// gives A and 0x4B gives 4B.
std::string ScrambledLibraryName(const std::string& fileName, unsigned codePage) {
  QString wide = platform::ToWide(fileName, codePage);
  if (wide.size() < 3) return {};
  wide = wide.toUpper();
  if (!wide.endsWith(QLatin1String(".CBF"))) return {};
  wide.chop(3);
  const std::string scrambled = ScrambleName(platform::FromWide(wide, codePage));
  std::string name;
  char digits[4];
  for (unsigned char c : scrambled) {
    std::snprintf(digits, sizeof digits, "%X", c);
    name += digits;
  }
  return name;
}

std::string GetStdText(CBinary id) {
  // A new sheet per call: no hint carries over, and the file is closed on return.
  CDataSheet sheet(false);
  if (!sheet.OpenSheet(LibraryFileName())) return {};
  return GroupToText(sheet.FindRecord(id));
}

QString GetCStringText(CBinary id) { return WideFromNarrow(GetStdText(std::move(id))); }

std::string GetTextFromTextLib(CBinary id) {
  std::lock_guard lock(g_sheetMutex);
  return GroupToText(SharedSheetLocked().FindRecord(id));
}

// Splits the text at each delimiter. Even-numbered parts are kept, and odd-numbered ones are read
// as hex keys whose texts replace them, all under the lock. With delimiter #, a#0102#b# gives a,
// the text of key 0102, then b.
std::string GetTextFromTextLibEx(CBinary id, const std::string& delimiter) {
  std::lock_guard lock(g_sheetMutex);
  CDataSheet& sheet = SharedSheetLocked();
  std::string text = GroupToText(sheet.FindRecord(id));

  std::vector<std::string> parts;
  if (!delimiter.empty()) {
    size_t start = 0;
    for (size_t at = text.find(delimiter); at != std::string::npos;
         at = text.find(delimiter, start)) {
      parts.push_back(text.substr(start, at - start));
      start = at + delimiter.size();
    }
  }
  if (parts.size() < 2) return text;

  std::string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i % 2 == 0) result += parts[i];
    else result += GroupToText(sheet.FindRecord(IdentifierFromHex(parts[i])));
  }
  return result;
}

QString Tx(const char* hexPairs) { return GetCStringText(TextKey(hexPairs)); }

// %s takes the next value in order, and %1 to %99 take the value at that position; a marker with
// no matching value is copied unchanged.
QString FillPlaceholders(const QString& text, const QStringList& values) {
  QString result;
  result.reserve(text.size());
  qsizetype nextPrintf = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
    if (c == u'%' && next == u's' && nextPrintf < values.size()) {
      result += values.at(nextPrintf++);
      ++i;
      continue;
    }
    if (c == u'%' && next >= u'1' && next <= u'9') {
      const QChar second = i + 2 < text.size() ? text.at(i + 2) : QChar();
      // A following digit makes two digits: %12 takes the twelfth value if at least twelve are
      // given.
      const qsizetype digits = second >= u'0' && second <= u'9' ? 2 : 1;
      const qsizetype number = text.mid(i + 1, digits).toInt();
      if (number <= values.size()) {
        result += values.at(number - 1);
        i += digits;
        continue;
      }
    }
    result += c;
  }
  return result;
}

bool TextLibraryReadable() {
  CDataSheet sheet(false);
  // True only if the file opens and its header checks pass.
  return sheet.OpenSheet(LibraryFileName());
}

QString TextLibraryFile() {
  return QDir(DataFolder()).filePath(QStringLiteral("language/") +
                                     platform::ToWide(LibraryFileName(), Language().codePage));
}

void ResetTextLibraryForTests() {
  std::lock_guard lock(g_sheetMutex);
  delete g_sheet;
  g_sheet = nullptr;
}
