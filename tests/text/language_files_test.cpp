// The shipped text libraries: every language of the table has a source in language/, every
// source holds every English key with the same placeholders, and every compiled
// <prefix>text.cbf reads back, through the program's own reader, as its source.
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/program_folder.h"
#include "text/language.h"
#include "text/text_library.h"
#include "text/text_library_writer.h"

namespace {

using test_support::TempProgramFolder;

// TORVANE_SOURCE_DIR comes from the build; "en_" gives <source>/language/en_text.txt.
QString SourcePath(const std::string& prefix) {
  return QStringLiteral(TORVANE_SOURCE_DIR "/language/") + QString::fromStdString(prefix) +
         QStringLiteral("text.txt");
}

// The compiled library lives under the build's program folder, so it exists only after the
// language_files target has run.
QString CompiledPath(const std::string& prefix) {
  return QStringLiteral(TORVANE_PROGRAM_DIR "/language/") + QString::fromStdString(prefix) +
         QStringLiteral("text.cbf");
}

// Keys are binary, so failure messages show them in hex.
std::string Hex(const std::string& key) { return CBinary(key.data(), int(key.size())).ToHex(); }

// The entries of a source file; fails the calling test when it is missing or malformed.
std::vector<TextSourceEntry> LoadSource(const std::string& prefix) {
  // ADD_FAILURE does not end the test, so callers go on with whatever list is returned.
  QFile file(SourcePath(prefix));
  std::vector<TextSourceEntry> entries;
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no source " << SourcePath(prefix).toStdString();
    return entries;
  }
  QString error;
  if (!ParseTextSource(file.readAll(), &entries, &error))
    ADD_FAILURE() << prefix << "text.txt: " << error.toStdString();
  return entries;
}

std::vector<std::string> Prefixes() {
  std::vector<std::string> prefixes;
  // One prefix for each language-table entry, in table order, English included.
  for (int i = 0; i < kLanguageCount; ++i) prefixes.push_back(LanguageTable()[i].prefix);
  return prefixes;
}

// printf conversions in order ("%s", "%.3d", "%%"), then Qt's numbered markers ("%1"),
// which a translation may reorder and are therefore compared sorted.
QStringList Placeholders(const QString& text) {
  // Matches either %% or one conversion with optional flags, width, precision and length modifier,
  // the I64 length included.
  static const QRegularExpression printf(QStringLiteral(
      R"(%(?:%|[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|z|j|t|I64)?[diouxXeEfgGaAcsSp]))"));
  static const QRegularExpression numbered(QStringLiteral(R"(%[1-9]\d?)"));
  QStringList found;
  // Each printf match is blanked with the same number of spaces. Offsets in rest therefore stay
  // equal to those in text, and the numbered scan cannot see "%%1" as "%1".
  QString rest = text;
  for (auto it = printf.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    found << match.captured();
    rest.replace(match.capturedStart(), match.capturedLength(),
                 QString(match.capturedLength(), QLatin1Char(' ')));
  }
  QStringList markers;
  for (auto it = numbered.globalMatch(rest); it.hasNext();) markers << it.next().captured();
  // Numbered markers are sorted and placed after the printf list, which keeps its order: "%2 then
  // %1" gives %1, %2.
  markers.sort();
  return found + markers;
}

TEST(LanguageFiles, PlaceholderScannerSeesKindAndOrder) {
  const struct {
    const char* text;
    QStringList expected;
  } cases[] = {
      {"No. %.3d of %s", {"%.3d", "%s"}},
      {"%s: %d%% done", {"%s", "%d", "%%"}},
      {"%2 then %1", {"%1", "%2"}},
      {"plain text", {}},
      {"%-8ls|%5.1f", {"%-8ls", "%5.1f"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Placeholders(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(LanguageFiles, EveryEnglishKeyIsTranslatedInEveryLanguage) {
  const std::vector<TextSourceEntry> english = LoadSource("en_");
  ASSERT_FALSE(english.empty());
  std::map<std::string, size_t> englishOrder;
  // Position of each key in the English file; a key listed twice keeps its last position.
  for (size_t i = 0; i < english.size(); ++i) englishOrder[english[i].key] = i;

  for (const std::string& prefix : Prefixes()) {
    if (prefix == "en_") continue;
    const std::vector<TextSourceEntry> translated = LoadSource(prefix);
    std::map<std::string, const TextSourceEntry*> byKey;
    // Starts at 0 and is compared with >=, so a key repeated in a row passes the order check.
    size_t lastPosition = 0;
    for (const TextSourceEntry& entry : translated) {
      byKey[entry.key] = &entry;
      const auto found = englishOrder.find(entry.key);
      if (found == englishOrder.end()) {
        ADD_FAILURE() << prefix << "text.txt line " << entry.line << ": key " << Hex(entry.key)
                      << " is not in en_text.txt";
        // An unknown key leaves lastPosition unchanged.
        continue;
      }
      // Same order as the English file, so that a diff against it stays readable.
      EXPECT_GE(found->second, lastPosition)
          << prefix << "text.txt line " << entry.line << ": key " << Hex(entry.key)
          << " is out of the English order";
      lastPosition = found->second;
    }
    for (const TextSourceEntry& source : english) {
      const auto it = byKey.find(source.key);
      if (it == byKey.end()) {
        ADD_FAILURE() << "key " << Hex(source.key) << " is missing in " << prefix << "text.txt";
        continue;
      }
      // An empty English text may stay empty. Otherwise a translation of only white space counts
      // as missing.
      if (!source.text.isEmpty()) {
        EXPECT_FALSE(it->second->text.trimmed().isEmpty())
            << "key " << Hex(source.key) << " is empty in " << prefix << "text.txt";
      }
    }
  }
}

TEST(LanguageFiles, PlaceholdersMatchTheEnglishText) {
  const std::vector<TextSourceEntry> english = LoadSource("en_");
  std::map<std::string, QStringList> expected;
  for (const TextSourceEntry& entry : english) expected[entry.key] = Placeholders(entry.text);

  for (const std::string& prefix : Prefixes()) {
    if (prefix == "en_") continue;
    for (const TextSourceEntry& entry : LoadSource(prefix)) {
      const auto it = expected.find(entry.key);
      if (it == expected.end()) continue;  // reported by the key test
      EXPECT_EQ(Placeholders(entry.text), it->second)
          << prefix << "text.txt line " << entry.line << ", key " << Hex(entry.key) << ": "
          << entry.text.toStdString();
    }
  }
}

TEST(LanguageFiles, CompiledLibrariesReadBackAsTheirSources) {
  for (int index = 0; index < kLanguageCount; ++index) {
    const std::string prefix = LanguageTable()[index].prefix;
    // Labels every failure in this pass with the language prefix.
    SCOPED_TRACE(prefix);
    const std::vector<TextSourceEntry> entries = LoadSource(prefix);
    QFile compiled(CompiledPath(prefix));
    // The ASSERT ends the whole test at the first missing library, not just this language.
    ASSERT_TRUE(compiled.open(QIODevice::ReadOnly))
        << CompiledPath(prefix).toStdString() << " is missing: build the language_files target";

    // The compiled file is copied into a fresh program folder, so the reader works on it alone.
    TempProgramFolder folder;
    folder.Write(QStringLiteral("language/") + QString::fromStdString(prefix) +
                     QStringLiteral("text.cbf"),
                 compiled.readAll());
    folder.WriteDovalink(index, 0);
    // Checked before the lookups below, so a wrong language stops the test here instead of failing
    // once per key.
    ASSERT_EQ(Language().prefix, prefix);

    CDataSheet sheet;
    ASSERT_TRUE(sheet.OpenSheet(prefix + "text.cbf"));
    // A different count means the .cbf was built from another state of its source.
    EXPECT_EQ(sheet.EntryCount(), entries.size()) << "the library is older than its source";
    sheet.Close();

    // Each source text must come back unchanged from the program's own lookup by its binary key.
    for (const TextSourceEntry& entry : entries) {
      const CBinary key(entry.key.data(), int(entry.key.size()));
      EXPECT_EQ(GetCStringText(key), entry.text)
          << prefix << "text.txt line " << entry.line << ", key " << key.ToHex();
    }
  }
}

}  // namespace
