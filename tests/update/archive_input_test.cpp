#include "update/archive_input.h"

#include <quazip/ioapi.h>

#include <gtest/gtest.h>

#include "archive_test_fixture.h"
#include "update/archive_reader.h"
#include "update/password_extractor.h"

namespace update_test {
namespace {

// Bytes that differ from their neighbours, so a piece read from the wrong place shows.
QByteArray Noise(int size, uint32_t seed) {
  QByteArray data(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return data;
}

class ArchiveInputTest : public CardFixture {};

// Reads here and there, as minizip does: small pieces from two far places in turn, pieces
// across the end of what is held, large reads, a third place, and reads at and past the end.
TEST_F(ArchiveInputTest, EveryReadAnswersWithTheFileBytesAtThatPlace) {
  const QByteArray content = Noise(300 * 1024, 1);
  const QString path = Update("input.bin");
  ASSERT_TRUE(test_zip::WriteFile(path, content));
  ArchiveInput input;
  ASSERT_TRUE(input.Open(path));

  struct Step {
    int origin;
    int64_t offset;
    int size;
  } steps[] = {
      {ZLIB_FILEFUNC_SEEK_END, 0, 1},              // at the end: nothing
      {ZLIB_FILEFUNC_SEEK_END, -5000, 46},         // the directory's end
      {ZLIB_FILEFUNC_SEEK_SET, 100, 30},           // an entry's header near the start
      {ZLIB_FILEFUNC_SEEK_CUR, 0, 7000},           // its data, right after
      {ZLIB_FILEFUNC_SEEK_END, -4954, 46},         // the next record: the other window
      {ZLIB_FILEFUNC_SEEK_SET, 65000, 2000},       // across the end of the first window
      {ZLIB_FILEFUNC_SEEK_SET, 150000, 40000},     // large: straight from the file
      {ZLIB_FILEFUNC_SEEK_SET, 70000, 1},          // a third place
      {ZLIB_FILEFUNC_SEEK_SET, 99, 3},             // back to the first, evicted or not
      {ZLIB_FILEFUNC_SEEK_END, -10, 64},           // across the end: what there is
      {ZLIB_FILEFUNC_SEEK_SET, 300 * 1024 + 5, 8},  // past the end: nothing
      {ZLIB_FILEFUNC_SEEK_SET, 0, 300 * 1024},     // the whole file at once
  };
  for (const Step& step : steps) {
    const uint64_t base = step.origin == ZLIB_FILEFUNC_SEEK_END ? content.size()
                          : step.origin == ZLIB_FILEFUNC_SEEK_CUR ? input.Tell()
                                                                   : 0;
    const uint64_t at = base + step.offset;
    ASSERT_EQ(input.Seek(step.origin == ZLIB_FILEFUNC_SEEK_CUR ? 0 : at,
                         step.origin == ZLIB_FILEFUNC_SEEK_CUR ? ZLIB_FILEFUNC_SEEK_CUR
                                                               : ZLIB_FILEFUNC_SEEK_SET),
              0);
    QByteArray got(step.size, '\0');
    const size_t read = input.Read(got.data(), got.size());
    const QByteArray expected = content.mid(static_cast<qsizetype>(at), step.size);
    got.truncate(static_cast<qsizetype>(read));
    EXPECT_EQ(got, expected) << "at " << at << " size " << step.size;
    EXPECT_EQ(input.Tell(), at + read);
  }
  EXPECT_FALSE(input.Failed());
}

// Many small entries between large ones, in an Info-ZIP archive plain and encrypted: every
// entry comes out whole, in the archive's order and backwards.
TEST_F(ArchiveInputTest, ArchivesLargerThanWhatIsHeldComeOutWhole) {
  std::vector<std::pair<QString, QByteArray>> files;
  for (int i = 0; i < 400; ++i) {
    const int size = i % 50 == 7 ? 150000 + i : (i * 397) % 9000;
    files.emplace_back(QString("EPB/d%1/f%2.bin").arg(i % 3).arg(i), Noise(size, i + 2));
  }
  for (const auto& [name, data] : files) ASSERT_TRUE(test_zip::WriteFile(Update("src/" + name), data));
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", update_ + "/plain.zip", "EPB"}, Update("src")), 0);
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", "-P", QString::fromLatin1(kArchivePassword),
                                  update_ + "/secret.zip", "EPB"},
                          Update("src")),
            0);
  const auto expectAll = [&](const QString& under) {
    for (const auto& [name, data] : files) {
      EXPECT_EQ(Read(Card(under + "/" + name)), data) << qPrintable(under + "/" + name);
    }
  };

  for (const bool backwards : {false, true}) {
    const QString under = backwards ? "Back" : "Forth";
    ArchiveHandle* handle = OpenArchive(Update("plain.zip"));
    ASSERT_NE(handle, nullptr);
    ArchiveEntry entry;
    ASSERT_EQ(GetEntry(handle, -1, &entry), AR_OK);
    const int count = entry.index;
    for (int k = 0; k < count; ++k) {
      const int i = backwards ? count - 1 - k : k;
      ASSERT_EQ(GetEntry(handle, i, &entry), AR_OK);
      EXPECT_EQ(ExtractEntry(handle, i, W(under + "\\" + entry.name)), AR_OK)
          << qPrintable(entry.name);
    }
    EXPECT_EQ(CloseArchive(handle), AR_OK);
    expectAll(under);
  }

  ASSERT_TRUE(QDir().mkpath(Card("Secret")));
  EXPECT_EQ(ExtractWithPassword(Update("secret.zip"), W("Secret"), kArchivePassword, &list, 0),
            PX_DONE);
  expectAll("Secret");
}

}  // namespace
}  // namespace update_test
