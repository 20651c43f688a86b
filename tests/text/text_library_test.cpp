/*
 * Pins down the compiled text library format and every way of reading it. A file holds a fixed
 * 24-byte header ending in a big-endian entry count, an index of fixed-length keys sorted by
 * unsigned bytes with big-endian record offsets, records of length-prefixed pieces, and, in
 * version 0x0101, a trailer whose length is stored little-endian in the last two bytes. RawLibrary
 * builds such files by hand so the reader is checked apart from the writer. Tests cover CDataSheet
 * searching, corrupt input, the process-wide sheet, reference expansion, scrambled names, code
 * pages, the source parser and compiler, placeholder filling and the command-line tool.
 */
#include "text/text_library.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "support/program_folder.h"
#include "text/language.h"
#include "text/text_library_writer.h"

namespace {

using test_support::TempProgramFolder;

// Each int is cut to one char, so values 0 to 255 become exactly one byte each; this lets header
// fields and lengths be spelled out byte by byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A library file put together by hand, field by field, independent of the program's writer.
struct RawEntry {
  // Written into the index as it stands, so its length must match the key length of 6 that
  // RawLibrary puts in the header.
  std::string key;
  std::vector<std::string> pieces;  // stored bytes of each piece, zero byte included
};

// Most significant byte first, the order in which the file stores the entry count and the record
// offsets.
std::string BigEndian32(uint32_t v) {
  return Bytes({static_cast<int>(v >> 24) & 0xFF, static_cast<int>(v >> 16) & 0xFF,
                static_cast<int>(v >> 8) & 0xFF, static_cast<int>(v) & 0xFF});
}

// The entries must already be in ascending key order, since the index is written in the order
// given and the reader searches it by bisection. The 20 fixed bytes hold the magic, a zero, the
// version little-endian at bytes 8 and 9, key length 6 at byte 12 and a 3 at byte 14.
std::string RawLibrary(const std::vector<RawEntry>& sorted, int version = 0x0100,
                       const std::string* trailer = nullptr) {
  std::string file = "KESTRIN";
  file += Bytes({0, version & 0xFF, version >> 8, 0, 0, 6, 0, 3, 0, 0, 0, 0, 0});
  file += BigEndian32(static_cast<uint32_t>(sorted.size()));
  // Records start right after the index: 24 header bytes plus 10 per entry (6 of key, 4 of
  // offset). Two entries give 44, the offset used in the hand-written file below.
  uint32_t offset = static_cast<uint32_t>(24 + sorted.size() * 10);
  std::string records;
  for (const auto& entry : sorted) {
    // Each offset is the start of the records plus the bytes of the records written so far, so it
    // points at that entry's piece-count byte.
    file += entry.key + BigEndian32(offset + static_cast<uint32_t>(records.size()));
    // The piece count is a single byte, so a record can hold at most 255 pieces.
    records.push_back(static_cast<char>(entry.pieces.size()));
    for (const auto& piece : entry.pieces) {
      // The piece length is two bytes, high byte first, so one piece can hold at most 65535 bytes.
      records += Bytes({static_cast<int>(piece.size() >> 8), static_cast<int>(piece.size() & 0xFF)});
      records += piece;
    }
  }
  file += records;
  // The trailer is written whatever the version. The Trailer test pairs it with 0x0101, the only
  // version whose trailer is read.
  if (trailer) {
    file += *trailer;
    // The length comes after the trailer, low byte first, unlike every other field, so the reader
    // can find it by counting back from the end of the file.
    file += Bytes({static_cast<int>(trailer->size() & 0xFF), static_cast<int>(trailer->size() >> 8)});
  }
  return file;
}

// TextKey turns the 12 hex digits into 6 bytes; they are copied here so they can be placed
// straight into a hand-built file.
std::string Key(const char* hex) {
  const CBinary key = TextKey(hex);
  return std::string(reinterpret_cast<const char*>(key.Data()), static_cast<size_t>(key.Length()));
}

// Stored pieces carry their zero byte, and the readers stop the text there.
std::string Text(const char* text) { return std::string(text) + '\0'; }

QByteArray ToQ(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

class TextLibraryTest : public ::testing::Test {
 protected:
  // By default the bytes go to language/en_text.cbf, the file read by GetStdText and by
  // OpenSheet("en_text.cbf") when the language is English, which is what a folder without
  // configuration gives.
  void Library(const std::string& bytes, const QString& name = QStringLiteral("language/en_text.cbf")) {
    folder_.Write(name, ToQ(bytes));
  }
  TempProgramFolder folder_;
};

// The offsets follow the layout: 44 = 24 + 2 × 10, and 53 = 44 + 1 count byte + 2 length bytes + 6
// bytes of "Hello" with its zero.
TEST_F(TextLibraryTest, ReadsAFileWrittenByteByByte) {
  const std::string file = Bytes({
      'K', 'E', 'S', 'T', 'R', 'I', 'N', 0x00,          // magic and an unchecked byte
      0x00, 0x01, 0x00, 0x00,                           // version 0x0100, unused
      0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,   // key length 6
      0x00, 0x00, 0x00, 0x02,                           // two entries, big-endian
      0xFF, 0xFF, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x2C,  // -> offset 44
      0xFF, 0xFF, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x35,  // -> offset 53
      0x01, 0x00, 0x06, 'H', 'e', 'l', 'l', 'o', 0x00,  // offset 44: one piece of 6
      0x01, 0x00, 0x04, 'B', 'y', 'e', 0x00,            // offset 53: one piece of 4
  });
  Library(file);
  EXPECT_EQ(GetStdText(TextKey("FFFF01000002")), "Hello");
  EXPECT_EQ(GetCStringText(TextKey("FFFF01000003")), QStringLiteral("Bye"));
  EXPECT_EQ(Tx("FFFF01000002"), QStringLiteral("Hello"));
  // A key that is not in the index gives an empty text and no error.
  EXPECT_EQ(GetStdText(TextKey("FFFF01000004")), "");
  EXPECT_EQ(GetStdText(TextKey("FFFF0100")), "");  // wrong key length

  CDataSheet sheet;
  // OpenSheet takes the bare file name and finds it in the language folder.
  ASSERT_TRUE(sheet.OpenSheet("en_text.cbf"));
  EXPECT_EQ(sheet.State(), 0);
  EXPECT_EQ(sheet.Version(), 0x0100);
  EXPECT_EQ(sheet.KeyLength(), 6);
  EXPECT_EQ(sheet.EntryCount(), 2u);
  // A version 0x0100 file has no trailer, so the trailer stays empty.
  EXPECT_TRUE(sheet.Trailer().empty());
}

// Three second bytes times 52 last-byte values (0, 5, … 255) give 156 entries, enough for a search
// several levels deep.
TEST_F(TextLibraryTest, BinarySearchFindsEveryEntry) {
  std::vector<RawEntry> entries;
  // Keys in ascending unsigned byte order: first byte runs 0x00..0xFF, second 0..2.
  for (int hi = 0; hi < 3; ++hi)
    for (int lo = 0; lo < 256; lo += 5)
      entries.push_back({Bytes({0xFF, hi, 0, 0, 0, lo}),
                         {Text(("t" + std::to_string(hi) + "-" + std::to_string(lo)).c_str())}});
  Library(RawLibrary(entries));
  CDataSheet sheet;
  ASSERT_TRUE(sheet.OpenSheet("en_text.cbf"));
  for (const auto& entry : entries) {
    const CBinary key(entry.key.data(), 6);
    // The stored piece ends in its zero byte, which GroupToText does not return.
    const std::string expected = entry.pieces[0].substr(0, entry.pieces[0].size() - 1);
    ASSERT_EQ(GroupToText(sheet.FindRecord(key)), expected);
  }
  // These three keys fall between two entries, after the last one and before the first, so each
  // edge of the bisection is reached.
  EXPECT_TRUE(sheet.FindRecord(CBinary(Bytes({0xFF, 0, 0, 0, 0, 1}).data(), 6)).empty());
  EXPECT_TRUE(sheet.FindRecord(CBinary(Bytes({0xFF, 9, 0, 0, 0, 0}).data(), 6)).empty());
  EXPECT_TRUE(sheet.FindRecord(CBinary(Bytes({0x00, 0, 0, 0, 0, 0}).data(), 6)).empty());
}

// IndexReads counts index entries read, so the difference across one lookup is the number of
// probes it made.
TEST_F(TextLibraryTest, SequentialHintProbesOneEntry) {
  Library(RawLibrary({
      {Key("FF0400000010"), {Text("ten")}},
      {Key("FF0400000011"), {Text("eleven")}},
      {Key("FF0400000013"), {Text("thirteen")}},
      {Key("FF0400000020"), {Text("twenty")}},
      {Key("FF0400000030"), {Text("thirty")}},
  }));
  CDataSheet sheet;
  ASSERT_TRUE(sheet.OpenSheet("en_text.cbf"));
  EXPECT_EQ(GroupToText(sheet.FindRecord(TextKey("FF0400000010"))), "ten");
  int reads = sheet.IndexReads();
  EXPECT_EQ(GroupToText(sheet.FindRecord(TextKey("FF0400000011"))), "eleven");
  // A lookup of the key right after the previous one reads only the next index entry instead of
  // searching again.
  EXPECT_EQ(sheet.IndexReads() - reads, 1);
  // k + 1 absent: one probe of the next entry, then not found.
  reads = sheet.IndexReads();
  EXPECT_EQ(GroupToText(sheet.FindRecord(TextKey("FF0400000012"))), "");
  EXPECT_EQ(sheet.IndexReads() - reads, 1);
  // Not consecutive: a full search.
  reads = sheet.IndexReads();
  EXPECT_EQ(GroupToText(sheet.FindRecord(TextKey("FF0400000020"))), "twenty");
  // Over five entries the bisection needs two index reads to reach the fourth one.
  EXPECT_EQ(sheet.IndexReads() - reads, 2);
}

// A 40000-byte piece still fits the two-byte length, but the reader returns it split into pieces
// of 32700 and 7300 bytes.
TEST_F(TextLibraryTest, LongPieceComesBackAsTwoPiecesAndOneText) {
  std::string piece(40000, 'a');
  // The letters run a to z over and over, so a slip at the split point would show as a wrong
  // letter.
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>('a' + i % 26);
  piece.back() = '\0';
  Library(RawLibrary({{Key("FF0400000001"), {piece}}}));
  CDataSheet sheet;
  ASSERT_TRUE(sheet.OpenSheet("en_text.cbf"));
  const CBinaryGroup group = sheet.FindRecord(TextKey("FF0400000001"));
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0].Length(), 32700);
  EXPECT_EQ(group[1].Length(), 7300);
  // The pieces are joined and the text stops at the final zero, giving 39999 characters.
  EXPECT_EQ(GroupToText(group), piece.substr(0, 39999));
  EXPECT_EQ(GetStdText(TextKey("FF0400000001")).size(), 39999u);
}

// GroupToText joins pieces in order and stops at the first zero byte, even when later pieces
// follow; a piece without a zero is taken whole.
TEST_F(TextLibraryTest, GroupToText) {
  auto piece = [](const std::string& s) { return CBinary(s.data(), static_cast<int>(s.size())); };
  EXPECT_EQ(GroupToText({}), "");
  EXPECT_EQ(GroupToText({piece(std::string("one\0rest", 8))}), "one");
  EXPECT_EQ(GroupToText({piece("no zero")}), "no zero");
  EXPECT_EQ(GroupToText({piece("first "), piece(std::string("second\0x", 8))}), "first second");
  EXPECT_EQ(GroupToText({piece(std::string("a\0", 2)), piece("b")}), "a");
  EXPECT_EQ(GroupToText({piece(std::string("one\0", 4)), piece("two"), piece("three")}), "one");
}

TEST_F(TextLibraryTest, RecordPiecesStopAtZeroLengthAndMoreThanTwoGiveTheFirst) {
  // The zero-length second piece ends the record, so "after" is never read and only one piece
  // comes back.
  Library(RawLibrary({
      {Key("FF0400000001"), {Text("only"), std::string(), Text("after")}},
      {Key("FF0400000002"), {Text("one"), Text("two"), Text("three")}},
  }));
  CDataSheet sheet;
  ASSERT_TRUE(sheet.OpenSheet("en_text.cbf"));
  EXPECT_EQ(sheet.FindRecord(TextKey("FF0400000001")).size(), 1u);
  EXPECT_EQ(sheet.FindRecord(TextKey("FF0400000002")).size(), 3u);
  // All three pieces come back, but the first one's zero ends the text, so only "one" is returned.
  EXPECT_EQ(GetStdText(TextKey("FF0400000002")), "one");
}

TEST_F(TextLibraryTest, CorruptFilesGiveEmptyTexts) {
  const std::string good = RawLibrary({{Key("FFFF01000002"), {Text("Hello")}}});
  // 24 header bytes, 10 of index, 1 piece count, 2 of piece length and 6 of "Hello" with its zero.
  // So the record offset is at bytes 30 to 33 and holds 34, the piece count is at 34, and the
  // piece length is at 35 and 36.
  ASSERT_EQ(good.size(), 24u + 10u + 1u + 2u + 6u);
  // Returns a copy of the good file with the given bytes written over it from position at onward.
  auto with = [&](size_t at, std::initializer_list<int> bytes) {
    std::string copy = good;
    copy.replace(at, bytes.size(), Bytes(bytes));
    return copy;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", std::string()},
      {"short magic", good.substr(0, 6)},
      {"short header", good.substr(0, 13)},
      {"header without entries", good.substr(0, 22)},
      {"wrong magic", with(0, {'K', 'E', 'S', 'T', 'R', 'E', 'L'})},
      {"key length zero", with(12, {0})},
      {"key length 255", with(12, {255})},
      {"entry count past the end", with(20, {0x00, 0x00, 0x00, 0x02})},
      {"huge entry count", with(20, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"record offset past the end", with(30, {0x00, 0x00, 0x10, 0x00})},
      {"record offset at the end", with(30, {0x00, 0x00, 0x00, 43})},
      {"record offset huge", with(30, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"piece length past the end", with(35, {0x00, 0x07})},
      {"piece length huge", with(35, {0xFF, 0xFF})},
      {"piece count past the pieces", with(34, {0x05})},
      {"truncated record", good.substr(0, good.size() - 3)},
      {"trailer announced, file too short for it", with(8, {0x01, 0x01})},
  };
  for (const auto& c : cases) {
    Library(c.bytes);
    EXPECT_EQ(GetStdText(TextKey("FFFF01000002")), "") << c.what;
    // Clears the process-wide library state, so the root-folder read below opens this case's bytes
    // afresh.
    ResetTextLibraryForTests();
    // The same bytes are put in the program folder root, where GetTextFromTextLib looks, so both
    // reading paths face each fault.
    folder_.Write(QStringLiteral("en_text.cbf"), ToQ(c.bytes));
    EXPECT_EQ(GetTextFromTextLib(TextKey("FFFF01000002")), "") << c.what;
  }
  // After all the corrupt cases a good file reads again, so a failed open does not stay stuck for
  // GetStdText.
  Library(good);
  EXPECT_EQ(GetStdText(TextKey("FFFF01000002")), "Hello");
}

// A version 0x0101 file may end in a trailer of up to 400 bytes; a longer length makes the whole
// file fail to open. A length of 0 gives an empty trailer followed by two zero bytes.
TEST_F(TextLibraryTest, Trailer) {
  const std::vector<RawEntry> entries = {{Key("FFFF01000002"), {Text("Hello")}}};
  struct Case {
    size_t length;
    bool opens;
  } cases[] = {{0, true}, {3, true}, {400, true}, {401, false}, {65535, false}};
  for (const auto& c : cases) {
    std::string trailer(c.length, 'T');
    std::string file = RawLibrary(entries, 0x0101, &trailer);
    if (c.length == 65535) {  // only the length field says so; the bytes are not there
      file = RawLibrary(entries, 0x0101, nullptr) + Bytes({0xFF, 0xFF});
    }
    Library(file);
    CDataSheet sheet;
    EXPECT_EQ(sheet.OpenSheet("en_text.cbf"), c.opens) << c.length;
    // When the sheet does not open, the lookup gives an empty text, not an error.
    EXPECT_EQ(GetStdText(TextKey("FFFF01000002")), c.opens ? "Hello" : "") << c.length;
    if (c.opens) {
      EXPECT_EQ(sheet.Trailer(), trailer);
    }
  }
  // Version 0x0100 never reads a trailer, whatever the last bytes hold.
  Library(RawLibrary(entries) + Bytes({0xFF, 0xFF}));
  // The two extra bytes simply trail the records and are not treated as a length.
  EXPECT_EQ(GetStdText(TextKey("FFFF01000002")), "Hello");
}

TEST_F(TextLibraryTest, ProcessWideSheetLivesInTheProgramFolder) {
  const std::vector<RawEntry> entries = {{Key("FFFF01000002"), {Text("first")}}};
  // Not there yet: empty, and the next call tries again.
  EXPECT_EQ(GetTextFromTextLib(TextKey("FFFF01000002")), "");
  Library(RawLibrary(entries));  // the language folder is not where it looks
  EXPECT_EQ(GetTextFromTextLib(TextKey("FFFF01000002")), "");
  Library(RawLibrary(entries), QStringLiteral("en_text.cbf"));
  // The process-wide sheet is opened from the program folder root, not from the language folder.
  EXPECT_EQ(GetTextFromTextLib(TextKey("FFFF01000002")), "first");

  // It stays open; GetStdText opens the file anew on every call.
  QFile::remove(folder_.File(QStringLiteral("en_text.cbf")));
  QFile::remove(folder_.File(QStringLiteral("language/en_text.cbf")));
  Library(RawLibrary({{Key("FFFF01000002"), {Text("second")}}}));
  // Once open, the process-wide sheet keeps answering from the file it first read, even though
  // both files are gone.
  EXPECT_EQ(GetTextFromTextLib(TextKey("FFFF01000002")), "first");
  // GetStdText opens language/en_text.cbf on every call, so it sees the new file.
  EXPECT_EQ(GetStdText(TextKey("FFFF01000002")), "second");
}

// GetTextFromTextLibEx reads through the process-wide sheet, so these libraries go to the root
// folder. The text is split at the delimiter, and every second part is taken as a key and replaced
// by its text. For example, "A|FF0300000003|B|" splits into A, the key, B and an empty part,
// giving "AmiddleB".
TEST_F(TextLibraryTest, ExResolvesEmbeddedReferences) {
  Library(RawLibrary({
                {Key("FF0300000001"), {Text("A|FF0300000003|B|")}},
                {Key("FF0300000002"), {Text("just|one")}},
                {Key("FF0300000003"), {Text("middle")}},
                {Key("FF0300000004"), {Text("x|GZ0300000003|y|")}},
                {Key("FF0300000005"), {Text("<<FF0300000003<<tail<<FF0300000003<<")}},
                {Key("FF0300000006"), {Text("a|ff0300000003|b|c")}},
            }),
          QStringLiteral("en_text.cbf"));
  struct Case {
    const char* key;
    const char* delimiter;
    const char* expected;
  } cases[] = {
      {"FF0300000001", "|", "AmiddleB"},
      {"FF0300000002", "|", "just|one"},  // one part: unchanged, delimiter included
      {"FF0300000001", "", "A|FF0300000003|B|"},
      {"FF0300000001", "#", "A|FF0300000003|B|"},
      {"FF0300000004", "|", "xy"},  // not hexadecimal: empty replacement
      {"FF0300000005", "<<", "middletailmiddle"},
      {"FF0300000006", "|", "amiddleb"},  // the text after the last delimiter is dropped
      {"FF0300000009", "|", ""},
  };
  // An empty or absent delimiter leaves the text as stored, and a key that is not in the library
  // gives an empty result.
  for (const auto& c : cases)
    EXPECT_EQ(GetTextFromTextLibEx(TextKey(c.key), c.delimiter), c.expected) << c.key << c.delimiter;
}

TEST_F(TextLibraryTest, FoundUnderTheScrambledNameOnly) {
  // The existing comment gives index 11's file name and code page; the scrambled name below is
  // built from both.
  folder_.WriteDovalink(11, 0);  // German, de_text.cbf, code page 1252
  const std::string name = ScrambledLibraryName("de_text.cbf", 1252);
  ASSERT_FALSE(name.empty());
  // A scrambled name has no dot and only upper-case hex digits. It depends on the base name but
  // not on its case, and only .cbf names long enough give one.
  EXPECT_EQ(name.find('.'), std::string::npos);
  EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(name, ScrambledLibraryName("DE_TEXT.CBF", 1252));  // the base is upper-cased
  EXPECT_NE(name, ScrambledLibraryName("fr_text.cbf", 1252));
  EXPECT_EQ(ScrambledLibraryName("de_text.txt", 1252), "");
  EXPECT_EQ(ScrambledLibraryName("ab", 1252), "");

  // The library exists only under the scrambled name, and its narrow bytes are read back through
  // the language's code page.
  Library(RawLibrary({{Key("FFFF01000002"), {Text("Gr\xFC\xDF" "e")}}}),
          QStringLiteral("language/") + QString::fromStdString(name));
  EXPECT_EQ(GetCStringText(TextKey("FFFF01000002")), QStringLiteral("Grüße"));
  // The real name wins when both are there.
  Library(RawLibrary({{Key("FFFF01000002"), {Text("echt")}}}),
          QStringLiteral("language/de_text.cbf"));
  EXPECT_EQ(GetCStringText(TextKey("FFFF01000002")), QStringLiteral("echt"));
}

TEST_F(TextLibraryTest, LanguageEightReadsTheChineseLibrary) {
  // Index 8 selects the cn_ prefix and code page 936, so the English file written below must be
  // ignored.
  folder_.WriteDovalink(8, 0);
  std::string bytes;
  QString error;
  std::vector<TextSourceEntry> entries;
  ASSERT_TRUE(ParseTextSource("FFFF01000002\t用户名或密码错误。\n", &entries, &error));
  ASSERT_TRUE(CompileTextLibrary(entries, 936, nullptr, &bytes, &error));
  Library(bytes, QStringLiteral("language/cn_text.cbf"));
  Library(RawLibrary({{Key("FFFF01000002"), {Text("English")}}}));
  // GetStdText returns the stored narrow bytes unchanged, in the code page they were compiled
  // with.
  EXPECT_EQ(GetStdText(TextKey("FFFF01000002")), "\xD3\xC3\xBB\xA7\xC3\xFB\xBB\xF2\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3\xA1\xA3");
  // Tx decodes those same bytes with the language's code page, giving back the original Unicode
  // text.
  EXPECT_EQ(Tx("FFFF01000002"), QStringLiteral("用户名或密码错误。"));
}

// Every index from 0 to kLanguageCount - 1 gets its own folder and a library compiled with that
// language's code page. Each sample is made of characters that code page can hold, so a round trip
// shows both the compiler and the reader use the same code page.
TEST_F(TextLibraryTest, CompiledTextsRoundTripInEveryLanguage) {
  const char* samples[kLanguageCount] = {
      "The update has completed successfully.",
      "A atualização foi concluída com êxito.",
      "A frissítés sikeresen befejeződött.",
      "更新已成功完成。",
      "Обновление успешно завершено.",
      "更新が正常に完了しました。",
      "Aktualizacja zakończyła się pomyślnie.",
      "L'aggiornamento è stato completato.",
      "更新已成功完成。",
      "업데이트가 완료되었습니다.",
      "La actualización se completó con éxito.",
      "Die Aktualisierung wurde erfolgreich abgeschlossen. Größe",
      "La mise à jour s'est terminée avec succès.",
      "De update is geslaagd. Één",
      "Uppdateringen är klar. Å",
      "การปรับปรุงเสร็จสมบูรณ์แล้ว",
      "העדכון הושלם בהצלחה.",
      "اكتمل التحديث بنجاح.",
  };
  for (int index = 0; index < kLanguageCount; ++index) {
    TempProgramFolder folder;
    folder.WriteDovalink(index, 0);
    const LanguageInfo info = LanguageForIndex(index);
    const QString text = QString::fromUtf8(samples[index]);
    // The third field is the source line named in compile errors; the keys are given out of order,
    // so the compiler must sort them.
    std::vector<TextSourceEntry> entries = {{Key("FFFF04000004"), text, 1},
                                            {Key("FFFF04000003"), QStringLiteral("x"), 2}};
    std::string bytes;
    QString error;
    ASSERT_TRUE(CompileTextLibrary(entries, info.codePage, nullptr, &bytes, &error))
        << index << " " << error.toStdString();
    folder.Write(QStringLiteral("language/") + QString::fromStdString(info.prefix) +
                     QStringLiteral("text.cbf"),
                 ToQ(bytes));
    EXPECT_EQ(GetCStringText(TextKey("FFFF04000004")), text) << index;
    EXPECT_EQ(GetStdText(TextKey("FFFF04000003")), "x") << index;
  }
}

// Parse errors start with "line N", counting comment and blank lines too. The cases are an
// 11-digit key, a missing tab, a non-hex digit, a key given twice and an unknown escape.
TEST(TextLibraryWriter, SourceErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"# c\nFFFF0100000\tshort key\n", "line 2"},
      {"FFFF01000002 no tab\n", "line 1"},
      {"FFFF0100000G\tnot hex\n", "line 1"},
      {"FFFF01000002\tone\nFFFF01000002\tagain\n", "line 2"},
      {"\nFFFF01000002\tbad \\q escape\n", "line 2"},
  };
  for (const auto& c : cases) {
    std::vector<TextSourceEntry> entries;
    QString error;
    EXPECT_FALSE(ParseTextSource(c.source, &entries, &error)) << c.source;
    EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << error.toStdString();
  }
  std::vector<TextSourceEntry> entries;
  QString error;
  ASSERT_TRUE(ParseTextSource("\xEF\xBB\xBF# c\r\nFFFF01000002\ta\\tb\\nc\\\\d\r\n\r\n", &entries, &error));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, QStringLiteral("a\tb\nc\\d"));

  std::string bytes;
  entries = {{Key("FFFF01000002"), QStringLiteral("中文"), 7}};
  EXPECT_FALSE(CompileTextLibrary(entries, 1252, nullptr, &bytes, &error));
  EXPECT_TRUE(error.startsWith(QLatin1String("line 7"))) << error.toStdString();
  const std::string longTrailer(401, 't');
  entries = {{Key("FFFF01000002"), QStringLiteral("ok"), 1}};
  // A trailer longer than 400 bytes is refused at compile time, the same limit the reader
  // enforces.
  EXPECT_FALSE(CompileTextLibrary(entries, 1252, &longTrailer, &bytes, &error));
}

TEST(TextLibraryWriter, WritesSortedIndexAndTrailer) {
  std::string bytes;
  QString error;
  const std::string trailer = "build 42";
  // BuildTextLibrary takes texts that are already narrow and sorts the entries itself.
  ASSERT_TRUE(BuildTextLibrary({{Key("FFFF02000000"), "b"}, {Key("FF0100000004"), "a"}},
                               &trailer, &bytes, &error));
  EXPECT_EQ(bytes.substr(0, 7), "KESTRIN");
  // A trailer makes the writer use version 0x0101, stored low byte first.
  EXPECT_EQ(bytes.substr(8, 2), Bytes({0x01, 0x01}));
  EXPECT_EQ(bytes.substr(24, 6), Key("FF0100000004"));  // FF 01 before FF FF
  // The second index entry starts 10 bytes after the first: 6 key bytes and 4 offset bytes.
  EXPECT_EQ(bytes.substr(34, 6), Key("FFFF02000000"));
  // The 8-byte trailer ends the file, followed by its length stored low byte first.
  EXPECT_EQ(bytes.substr(bytes.size() - 10), trailer + Bytes({8, 0}));
  // Two entries with the same key are refused, as are texts too long for one piece.
  EXPECT_FALSE(BuildTextLibrary({{Key("FFFF02000000"), "b"}, {Key("FFFF02000000"), "c"}},
                                nullptr, &bytes, &error));
  EXPECT_FALSE(BuildTextLibrary({{Key("FFFF02000000"), std::string(65535, 'x')}}, nullptr,
                                &bytes, &error));
}

// The English source shipped with the program: every key that the program's design names
// has a text, and the compiler accepts it.
TEST(EnglishTexts, EveryNamedKeyHasAText) {
  QFile source(QStringLiteral(TORVANE_SOURCE_DIR "/language/en_text.txt"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  std::vector<TextSourceEntry> entries;
  QString error;
  ASSERT_TRUE(ParseTextSource(source.readAll(), &entries, &error)) << error.toStdString();
  std::string bytes;
  // Code page 0 is the one the English table entry uses.
  ASSERT_TRUE(CompileTextLibrary(entries, 0, nullptr, &bytes, &error)) << error.toStdString();

  TempProgramFolder folder;
  folder.Write(QStringLiteral("language/en_text.cbf"), ToQ(bytes));
  const char* named[] = {
      "FF0100000004", "FF0100000007", "FF0100000008", "FF0200000005", "FF0200000007",
      "FF0200000013", "FF0200000017", "FF0200000018", "FF0200000019", "FF020000001A",
      "FF020000001B", "FF020000001E", "FF0200000020", "FF0300000000", "FF0300000002",
      "FF0300000003", "FF0300000004", "FF0400000000", "FF0400000001", "FF0400000002",
      "FF0400000003", "FF0400000004", "FF0400000005", "FF0400000006", "FF0400000010",
      "FF0400000011", "FF0400000013", "FF0400000014", "FF0400000015", "FF0400000016",
      "FF0400000017", "FF0400000018", "FF0400000019", "FF040000001A", "FF040000001B",
      "FF0400000026", "FF0B00000006", "FF0B00000007", "FFFF00000000", "FFFF01000000",
      "FFFF01000001", "FFFF01000002", "FFFF01000005", "FFFF02000000", "FFFF02000001",
      "FFFF02000003", "FFFF02000004", "FFFF02000005", "FFFF02000007", "FFFF02000008",
      "FFFF02000009", "FFFF0200000A", "FFFF0200000B", "FFFF0200000C", "FFFF03000000",
      "FFFF03000001", "FFFF04000000", "FFFF04000001", "FFFF04000002", "FFFF04000003",
      "FFFF04000004", "FFFF04000005", "FFFF04000006", "FFFF04000007", "FFFF04000008",
      "FFFF04000009", "FFFF0400000A", "FFFF0400000B", "FFFF0400000C", "FFFF0400000D",
      "FFFF05000000", "FFFF05000001", "FFFF05000002", "FFFF05000003", "FFFF06000000",
      "FFFF06000001", "FFFF06000002", "FFFF06000003", "FFFF07000006", "FFFF08000000",
      "FFFF09000005", "FFFF0D000000", "FFFF0D000001", "FFFF0D000002",
  };
  // Keeps the list length fixed, so a key dropped from the list shows up as a failure here.
  EXPECT_EQ(std::size(named), 84u);
  CDataSheet sheet;
  ASSERT_TRUE(sheet.OpenSheet("en_text.cbf"));
  for (const char* key : named) EXPECT_FALSE(GroupToText(sheet.FindRecord(TextKey(key))).empty()) << key;
  EXPECT_EQ(Tx("FFFF01000002"), QStringLiteral("The login name or password is wrong."));
}

// %N takes the Nth value and %s takes values in order. Each marker is filled once, in a single
// pass, so a value that contains a marker is left as it is. A marker with no value stays in the
// text, and %12 is read as twelve rather than %1 followed by 2.
TEST(FillPlaceholders, NumberedAndPrintfMarkersInOnePass) {
  const struct {
    const char* text;
    QStringList values;
    const char* expected;
  } cases[] = {
      {"%1 is not offered. Offered: %2", {"A", "B, C"}, "A is not offered. Offered: B, C"},
      {"%2 before %1", {"one", "two"}, "two before one"},
      {"%1 in %2. See: inventory %2", {"P", "E:"}, "P in E:. See: inventory E:"},
      {"Unknown command: %s", {"fly"}, "Unknown command: fly"},
      {"%s and %s", {"a", "b"}, "a and b"},
      {"%1 typed", {"%2 %s"}, "%2 %s typed"},                  // a value is not filled again
      {"%1 of %3", {"x"}, "x of %3"},                          // no value: the marker stays
      {"100% sure, %s", {}, "100% sure, %s"},
      {"%12 and %1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, "l and a"},
      {"", {"unused"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FillPlaceholders(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected))
        << c.text;
}

TEST_F(TextLibraryTest, TxArgFillsTheLibraryText) {
  Library(RawLibrary({{Key("FFEE09000005"), {Text("Unknown command: %s")}},
                      {Key("FFEE09000011"), {Text("%1 is not a removable drive.")}},
                      {Key("FFEE09000027"), {Text("%1 files could not be removed from %2.")}}}));
  // TxArg looks up the key and fills its markers with the given values in order.
  EXPECT_EQ(TxArg("FFEE09000011", QStringLiteral("Q:")), QStringLiteral("Q: is not a removable drive."));
  // The value "%1" is not filled again, so the marker appears in the output as is.
  EXPECT_EQ(TxArg("FFEE09000005", QStringLiteral("%1")), QStringLiteral("Unknown command: %1"));
  // A number value is turned into text, and the second value's own "%1" stays as it is.
  EXPECT_EQ(TxArg("FFEE09000027", 3, QStringLiteral("/media/c%1")),
            QStringLiteral("3 files could not be removed from /media/c%1."));
}

// The build-time compiler: code page from the file name, refusal of texts the code page
// cannot hold, the scrambled name.
TEST(TextLibraryCompiler, Tool) {
  // The tool is built separately, so the test is skipped when its binary is missing.
  const QString tool = QStringLiteral(TORVANE_BINARY_DIR "/tools/textlibc/textlibc");
  if (!QFile::exists(tool)) GTEST_SKIP() << "textlibc is not built";
  TempProgramFolder folder;
  folder.Write(QStringLiteral("src/ru_text.txt"), "FFFF01000002\tПароль неверен.\n");
  folder.Write(QStringLiteral("src/bad_text.txt"), "FFFF01000002\t密码\n");
  folder.Write(QStringLiteral("src/de_text.txt"), "FFFF01000002\tGrüße\n");
  // Runs the tool with merged output, waits at most 60 seconds and returns its exit code.
  auto run = [&](const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, args);
    process.waitForFinished(60000);
    return process.exitCode();
  };
  EXPECT_EQ(run({folder.File(QStringLiteral("src/ru_text.txt")),
                 folder.File(QStringLiteral("language/ru_text.cbf"))}),
            0);
  // Index 4 reads ru_text.cbf, so the library just compiled is the one looked up.
  folder.WriteDovalink(4, 0);
  EXPECT_EQ(Tx("FFFF01000002"), QStringLiteral("Пароль неверен."));

  EXPECT_NE(run({folder.File(QStringLiteral("src/bad_text.txt")),
                 folder.File(QStringLiteral("language/pt_text.cbf"))}),
            0);
  // A failed compile leaves no output file behind, so an old library is never half replaced.
  EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("language/pt_text.cbf"))));

  EXPECT_EQ(run({folder.File(QStringLiteral("src/de_text.txt")),
                 folder.File(QStringLiteral("language/de_text.cbf")), QStringLiteral("--scrambled"),
                 QStringLiteral("--trailer"), QStringLiteral("v1")}),
            0);
  // With --scrambled, the library is written only under the scrambled name of de_text.cbf with
  // code page 1252.
  EXPECT_TRUE(QFile::exists(folder.File(QStringLiteral("language/") +
                                        QString::fromStdString(ScrambledLibraryName("de_text.cbf", 1252)))));
  EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("language/de_text.cbf"))));
  // Index 11 finds the German library through its scrambled name.
  folder.WriteDovalink(11, 0);
  EXPECT_EQ(Tx("FFFF01000002"), QStringLiteral("Grüße"));
}

}  // namespace
