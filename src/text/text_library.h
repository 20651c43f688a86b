#pragma once
// The text library: every visible text comes from <prefix>text.cbf by a 6-byte identifier.
#include <QString>
#include <QStringList>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>

#include "text/binary.h"

std::string GetStdText(CBinary id);
QString GetCStringText(CBinary id);
std::string GetTextFromTextLib(CBinary id);
std::string GetTextFromTextLibEx(CBinary id, const std::string& delimiter);

// Shorthand used by every screen: GetCStringText(TextKey(hex)).
QString Tx(const char* hexPairs);

// Fills a text's placeholders in one pass: a numbered marker (%1 ... %99) takes the value of its
// number, each printf-style %s the next value in order; a marker without a value stays. Values
// are not scanned again, so a typed "%1" stays as typed.
QString FillPlaceholders(const QString& text, const QStringList& values);

inline QString PlaceholderValue(const QString& value) { return value; }
inline QString PlaceholderValue(std::integral auto value) { return QString::number(value); }

// The text of a key with its placeholders filled: the one way every formatted text is filled.
template <typename... Values>
QString TxArg(const char* hexPairs, const Values&... values) {
  return FillPlaceholders(Tx(hexPairs), QStringList{PlaceholderValue(values)...});
}

// Whether the current language's library opens and has a valid header; without it every text
// is empty. TextLibraryFile() is its native path, for saying where it was looked for.
bool TextLibraryReadable();
QString TextLibraryFile();

// Closes the process-wide sheet so the next call opens it again (tests, language change).
void ResetTextLibraryForTests();

// The text of a record's pieces: one piece up to its first zero byte; two pieces (a long text
// split on reading) joined, up to the first zero byte; more than two: the first piece.
std::string GroupToText(const CBinaryGroup& group);

// The alternate name a library file may be stored under: the scrambled base of `fileName`
// ("de_text.cbf" -> scramble("DE_TEXT.")) as "%X" bytes, no extension. Empty when the name
// is shorter than 3 characters or does not end in ".cbf" (any case).
std::string ScrambledLibraryName(const std::string& fileName, unsigned codePage);

// An open text-library file and its lookup state.
class CDataSheet {
 public:
  explicit CDataSheet(bool useProgramFolder = false);
  ~CDataSheet();
  CDataSheet(const CDataSheet&) = delete;
  CDataSheet& operator=(const CDataSheet&) = delete;

  // fileName is narrow, in the current language's code page (e.g. "de_text.cbf").
  bool OpenSheet(const std::string& fileName);
  void Close();
  CBinaryGroup FindRecord(const CBinary& key);

  int State() const { return state_; }  // -1 closed, 0 open
  int Version() const { return version_; }
  int KeyLength() const { return keyLength_; }
  uint32_t EntryCount() const { return entryCount_; }
  const std::string& Trailer() const { return trailer_; }
  int IndexReads() const { return indexReads_; }  // index entries read so far (tests)

 private:
  struct File;
  bool ReadAt(int64_t offset, void* buffer, int64_t length);
  bool OpenNative(const QString& path);
  bool ReadHeader();

  std::unique_ptr<File> file_;
  int64_t fileSize_ = 0;
  int version_ = 0;
  int keyLength_ = 0;
  uint32_t entryCount_ = 0;
  int64_t indexBase_ = 24;
  int headerByte14_ = 0;
  int state_ = -1;
  CBinary lastKey_;
  int64_t lastIndex_ = -1;
  bool useProgramFolder_ = false;
  std::string trailer_;
  int indexReads_ = 0;
};
