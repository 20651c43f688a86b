#pragma once
// Writing text-library files: the source form kept in language/ (UTF-8, one "key<TAB>text"
// line per text) and the compiled <prefix>text.cbf read by text_library.h.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

struct TextSourceEntry {
  std::string key;   // the stored key bytes (6 for the program's texts)
  QString text;      // escapes already resolved
  int line = 0;      // source line, for messages
};

// Parses a source: "# comment" and blank lines are skipped; every other line is 12 hex
// digits, a TAB and the text with the escapes \n \t \\. False with a message naming the
// line on the first malformed line or repeated key.
bool ParseTextSource(const QByteArray& utf8, std::vector<TextSourceEntry>* entries,
                     QString* error);

struct TextLibraryRecord {
  std::string key;   // keyLength bytes
  std::string text;  // narrow text, without the terminating zero
};

// The bytes of a library file: header, index sorted by key, one single-piece record per text
// (terminating zero included). With a trailer (at most 400 bytes) the version is 0x0101,
// otherwise 0x0100. False with a message on mixed key lengths, repeated keys, a text longer
// than one piece can hold, or a trailer over 400 bytes.
bool BuildTextLibrary(std::vector<TextLibraryRecord> records, const std::string* trailer,
                      std::string* bytes, QString* error);

// Source entries -> library bytes in `codePage`. Fails, naming the line, on a text that the
// code page cannot hold.
bool CompileTextLibrary(const std::vector<TextSourceEntry>& entries, unsigned codePage,
                        const std::string* trailer, std::string* bytes, QString* error);
