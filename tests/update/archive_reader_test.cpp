/*
 * Tests the archive reader: entry name cleaning, the mapping of zip attributes, and the handle
 * calls OpenArchive, GetEntry, ExtractEntry and CloseArchive. The handle tests build archives with
 * test_zip or the zip tool under the fixture's update folder and extract them onto the card. They
 * check result codes, contents, times and attributes. They also check that names, links and a
 * removed card never cause writes outside the destination. One handle serves entries in any order,
 * and GetEntry with index -1 reports the entry count.
 */
#include "update/archive_reader.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include "archive_test_fixture.h"

namespace update_test {
namespace {

using test_zip::Entry;

// Cleaning removes drive letters, leading slashes and server prefixes. Each ".." takes out the
// folder before it, and any that climb above the top are dropped. For example, "a/b/../../../c"
// becomes "c".
TEST(ArchiveEntryName, CleaningKeepsEveryNameBelowTheDestination) {
  struct Case {
    const char* name;
    const char* cleaned;
  } cases[] = {
      {"..\\..\\Windows\\x.dll", "Windows\\x.dll"},
      {"C:\\x.dll", "x.dll"},
      {"..\\..\\x", "x"},
      {"a/../../b", "b"},  // the designed cut alone would leave "../b"
      {"C:\\x", "x"},
      {"/etc/x", "etc/x"},
      {"\\\\server\\x", "server\\x"},
      {"C:..\\x", "x"},
      {"a/b/../../../c", "c"},
      {"a/b/..", "a/b"},
      {"..", ""},
      {"../", ""},
      {"EPB/sub/x.txt", "EPB/sub/x.txt"},
      {"EPB\\x.txt", "EPB\\x.txt"},
      {"..x/y", "..x/y"},  // a name that merely starts with dots is a name
  };
  for (const Case& c : cases) {
    // The raw name is printed so a failing case can be found.
    EXPECT_EQ(CleanEntryName(QString::fromUtf8(c.name)), QString::fromUtf8(c.cleaned)) << c.name;
  }
}

// For DOS-made entries the low attribute byte is used directly. For example, 0x0E14 with
// 0x80000023 keeps only 0x23, which is archive, hidden and read-only. For made-by 0x031E the high
// 16 bits hold a Unix mode, and archive is always added. Mode 0100444 has no write bit and so maps
// to read-only, and a directory mode keeps kAttrDirectory.
TEST(ArchiveEntryAttributes, DosBitsAsTheyAreUnixModesTranslated) {
  struct Case {
    uint32_t madeBy, external, attributes;
  } cases[] = {
      {0x0014, 0x21, kAttrArchive | kAttrReadOnly},
      {0x0014, 0x16, kAttrDirectory | kAttrHidden | kAttrSystem},
      {0x0B14, 0x20, kAttrArchive},
      {0x0E14, 0x80000023, kAttrArchive | kAttrHidden | kAttrReadOnly},
      {0x031E, 0100644u << 16, kAttrArchive},
      {0x031E, 0100444u << 16, kAttrArchive | kAttrReadOnly},
      {0x031E, (040755u << 16) | 0x10, kAttrArchive | kAttrDirectory},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryAttributes(c.madeBy, c.external), c.attributes)
        << std::hex << c.madeBy << " " << c.external;
  }
  // Only a Unix-made entry whose mode has the link type counts as a link. The same mode from a
  // DOS-made entry does not.
  EXPECT_TRUE(IsUnixSymLink(0x031E, 0120777u << 16));
  EXPECT_FALSE(IsUnixSymLink(0x031E, 0100644u << 16));
  EXPECT_FALSE(IsUnixSymLink(0x0014, 0120777u << 16));
}

class ArchiveReaderTest : public CardFixture {};

TEST_F(ArchiveReaderTest, ListsEntriesWithCleanNamesSizesAndTimes) {
  Entry stamped = test_zip::File("EPB/data.bin", QByteArray(5000, 'z'));
  stamped.extraCentral = test_zip::ExtendedTimestamp(1600000000);
  const QString zip = Update("list.zip");
  ASSERT_TRUE(test_zip::WriteZip(zip, {test_zip::Folder("EPB/"), stamped,
                                       test_zip::File("..\\..\\evil.txt", "x")}));
  // error starts at a value other than the expected result, so the check below shows OpenArchive
  // wrote it.
  uint32_t error = 99;
  ArchiveHandle* handle = OpenArchive(zip, &error);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(error, AR_OK);

  ArchiveEntry entry;
  // Index -1 asks for the count: entry.index becomes 3 and the name stays empty.
  ASSERT_EQ(GetEntry(handle, -1, &entry), AR_OK);
  EXPECT_EQ(entry.index, 3);
  EXPECT_TRUE(entry.name.isEmpty());

  ASSERT_EQ(GetEntry(handle, 0, &entry), AR_OK);
  EXPECT_EQ(entry.name, "EPB/");
  EXPECT_TRUE(entry.attributes & kAttrDirectory);
  // Without a timestamp extra, all three times are the entry's DOS time, read as local time and
  // compared in UTC.
  const QDateTime dos = QDateTime(QDate(2021, 3, 14), QTime(15, 9, 26)).toUTC();
  EXPECT_EQ(entry.modificationTime, dos);
  EXPECT_EQ(entry.accessTime, dos);
  EXPECT_EQ(entry.creationTime, dos);

  ASSERT_EQ(GetEntry(handle, 1, &entry), AR_OK);
  EXPECT_EQ(entry.index, 1);
  EXPECT_EQ(entry.name, "EPB/data.bin");
  EXPECT_EQ(entry.uncompressedSize, 5000u);
  EXPECT_LT(entry.compressedSize, 5000u);
  // The central extra's time 1600000000 replaces only the modification time. Access time keeps the
  // DOS value.
  EXPECT_EQ(entry.modificationTime, QDateTime::fromSecsSinceEpoch(1600000000, QTimeZone::utc()));
  EXPECT_EQ(entry.accessTime, dos);

  ASSERT_EQ(GetEntry(handle, 2, &entry), AR_OK);
  EXPECT_EQ(entry.name, "evil.txt");
  // Asking again, and going backwards, gives the same records.
  ASSERT_EQ(GetEntry(handle, 2, &entry), AR_OK);
  EXPECT_EQ(entry.name, "evil.txt");
  ASSERT_EQ(GetEntry(handle, 1, &entry), AR_OK);
  EXPECT_EQ(entry.name, "EPB/data.bin");

  // An index equal to the count, or below -1, is refused with AR_ARGS.
  EXPECT_EQ(GetEntry(handle, 3, &entry), AR_ARGS);
  EXPECT_EQ(GetEntry(handle, -2, &entry), AR_ARGS);
  EXPECT_EQ(CloseArchive(handle), AR_OK);
}

TEST_F(ArchiveReaderTest, ExtractsFilesFoldersTimesAndReadOnlyAttribute) {
  Entry timed = test_zip::File("EPB/a.txt", "alpha");
  // The local extra carries both modification and access times, and extraction sets both on the
  // written file.
  timed.extraLocal = test_zip::ExtendedTimestamp(1500000000, 1500000100);
  timed.extraCentral = test_zip::ExtendedTimestamp(1500000000);
  Entry readOnly = test_zip::File("EPB/ro.txt", "locked");
  // 0x21 is archive plus read-only, so the written file loses owner write permission.
  readOnly.externalAttributes = 0x21;
  const QString zip = Update("x.zip");
  ASSERT_TRUE(test_zip::WriteZip(zip, {test_zip::Folder("EPB/deep/er/"), timed, readOnly,
                                       test_zip::File("EPB/big.bin", QByteArray(100000, 'q'))}));
  ArchiveHandle* handle = OpenArchive(zip);
  ASSERT_NE(handle, nullptr);

  // Backwards first: the reader starts again from the first entry.
  EXPECT_EQ(ExtractEntry(handle, 3, W("Scan\\EPB\\big.bin")), AR_OK);
  // A trailing backslash makes the target a folder, and the missing levels deep and er are made.
  EXPECT_EQ(ExtractEntry(handle, 0, W("Scan\\EPB\\deep\\er\\")), AR_OK);
  EXPECT_EQ(ExtractEntry(handle, 1, W("Scan\\EPB\\a.txt")), AR_OK);
  EXPECT_EQ(ExtractEntry(handle, 2, W("Scan\\EPB\\ro.txt")), AR_OK);
  // Index 4 is past the last of the four entries.
  EXPECT_EQ(ExtractEntry(handle, 4, W("Scan\\EPB\\none")), AR_ARGS);
  EXPECT_EQ(CloseArchive(handle), AR_OK);

  EXPECT_EQ(Read(Card("Scan/EPB/big.bin")), QByteArray(100000, 'q'));
  EXPECT_TRUE(QFileInfo(Card("Scan/EPB/deep/er")).isDir());
  const QFileInfo info(Card("Scan/EPB/a.txt"));  // before reading it moves the access time
  EXPECT_EQ(info.lastModified().toSecsSinceEpoch(), 1500000000);
  EXPECT_EQ(info.lastRead().toSecsSinceEpoch(), 1500000100);
  EXPECT_EQ(Read(Card("Scan/EPB/a.txt")), "alpha");
  EXPECT_EQ(Read(Card("Scan/EPB/ro.txt")), "locked");
  EXPECT_FALSE(QFileInfo(Card("Scan/EPB/ro.txt")).permissions() & QFile::WriteOwner);
}

// The card taken away between two entries: its folder tree is not made again where it was.
TEST_F(ArchiveReaderTest, AGoneCardIsNotRecreated) {
  const QString zip = Update("gone.zip");
  ASSERT_TRUE(test_zip::WriteZip(zip, {test_zip::File("EPB/a.txt", "a"),
                                       test_zip::Folder("EPB/deep/"),
                                       test_zip::File("EPB/deep/b.txt", "b")}));
  ArchiveHandle* handle = OpenArchive(zip);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ExtractEntry(handle, 0, W("Scan\\EPB\\a.txt")), AR_OK);
  ASSERT_TRUE(QDir().rename(Card(), Card() + ".away"));
  // With the root renamed away, folder and file entries both fail with AR_NOFILE instead of
  // rebuilding Scan/EPB at the old path.
  EXPECT_EQ(ExtractEntry(handle, 1, W("Scan\\EPB\\deep\\")), AR_NOFILE);
  EXPECT_EQ(ExtractEntry(handle, 2, W("Scan\\EPB\\deep\\b.txt")), AR_NOFILE);
  EXPECT_FALSE(Exists(Card()));
  // Back again: the same handle writes on.
  ASSERT_TRUE(QDir().rename(Card() + ".away", Card()));
  // The failures left the handle usable.
  EXPECT_EQ(ExtractEntry(handle, 2, W("Scan\\EPB\\deep\\b.txt")), AR_OK);
  EXPECT_EQ(CloseArchive(handle), AR_OK);
  EXPECT_EQ(Read(Card("Scan/EPB/deep/b.txt")), "b");
}

TEST_F(ArchiveReaderTest, EncryptedEntryAsksForThePasswordInsteadOfWritingCiphertext) {
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/secret.txt"), "hidden text"));
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", "-P", "pw", update_ + "/enc.zip", "EPB"},
                          Update("src")),
            0);
  ArchiveHandle* handle = OpenArchive(Update("enc.zip"));
  ASSERT_NE(handle, nullptr);
  ArchiveEntry entry;
  int fileIndex = -1;
  // The zip tool also stores the EPB/ folder entry, so the file is one of the first two records.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(GetEntry(handle, i, &entry), AR_OK);
    if (entry.name == "EPB/secret.txt") fileIndex = i;
  }
  ASSERT_GE(fileIndex, 0);
  // An encrypted entry gives AR_PASSWORD, and the real write is left to the password extractor.
  EXPECT_EQ(ExtractEntry(handle, fileIndex, W("Scan\\EPB\\secret.txt")), AR_PASSWORD);
  EXPECT_EQ(CloseArchive(handle), AR_OK);
  // At most an empty file is left for the password extractor to overwrite.
  EXPECT_EQ(Read(Card("Scan/EPB/secret.txt")), QByteArray());
}

TEST_F(ArchiveReaderTest, DamagedDataIsReportedNotCounted) {
  QByteArray text;
  uint32_t state = 7;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    text.append(static_cast<char>('a' + (state >> 16) % 26));
  }
  // Deflated data with its middle overwritten: inflation fails or the CRC does not match.
  const QString inflate = Update("inflate.zip");
  ASSERT_TRUE(test_zip::WriteZip(inflate, {test_zip::File("EPB/a.txt", text)}));
  // Adding 9 skips the nine characters of the name, so the patch at start + 400 falls in the bytes
  // after the first local header.
  const int64_t start = test_zip::FindInFile(inflate, "EPB/a.txt") + 9;
  ASSERT_TRUE(test_zip::PatchFile(inflate, start + 400, QByteArray(40, '\xff')));
  // Stored data with one byte changed: only the CRC can tell.
  Entry stored = test_zip::File("EPB/b.txt", text);
  stored.stored = true;
  const QString crc = Update("crc.zip");
  ASSERT_TRUE(test_zip::WriteZip(crc, {stored}));
  // Stored data is the text itself, so its first 32 bytes locate it. One byte 100 further in is
  // replaced, leaving the length and structure intact.
  ASSERT_TRUE(test_zip::PatchFile(crc, test_zip::FindInFile(crc, text.left(32)) + 100, "#"));

  ArchiveHandle* handle = OpenArchive(inflate);
  ASSERT_NE(handle, nullptr);
  const uint32_t code = ExtractEntry(handle, 0, W("Scan\\EPB\\a.txt"));
  // Whether the overwritten bytes break the deflate stream or only the content decides which code
  // comes back.
  EXPECT_TRUE(code == AR_FLATE || code == AR_CORRUPT) << std::hex << code;
  CloseArchive(handle);

  handle = OpenArchive(crc);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ExtractEntry(handle, 0, W("Scan\\EPB\\b.txt")), AR_CORRUPT);
  CloseArchive(handle);
}

TEST_F(ArchiveReaderTest, LinksAreNeverCreatedNorWrittenThrough) {
  // An Info-ZIP archive holding a symbolic link that points out of the card.
  ASSERT_TRUE(QDir().mkpath(Update("src/EPB")));
  ASSERT_TRUE(QFile::link(Outside(), Update("src/EPB/escape")));
  // -y stores the link itself rather than what it points to.
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", "-y", update_ + "/link.zip", "EPB"}, Update("src")),
            0);
  ArchiveHandle* handle = OpenArchive(Update("link.zip"));
  ASSERT_NE(handle, nullptr);
  ArchiveEntry entry;
  int linkIndex = -1;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(GetEntry(handle, i, &entry), AR_OK);
    if (entry.name == "EPB/escape") linkIndex = i;
  }
  ASSERT_GE(linkIndex, 0);
  ASSERT_EQ(GetEntry(handle, linkIndex, &entry), AR_OK);
  EXPECT_TRUE(entry.isSymLink);
  EXPECT_EQ(ExtractEntry(handle, linkIndex, W("Scan\\EPB\\escape")), AR_OK);
  // The link entry is written as a plain file, never as a link.
  EXPECT_TRUE(IsFile(Card("Scan/EPB/escape")));

  // A link already standing at the target blocks the write instead of being followed.
  ASSERT_TRUE(QFile::link(Outside("victim.txt"), Card("Scan/EPB/planted")));
  ASSERT_TRUE(test_zip::WriteFile(Outside("victim.txt"), "keep"));
  // A link planted at the target is not followed. The write fails with AR_NOFILE and the outside
  // file keeps its text.
  EXPECT_EQ(ExtractEntry(handle, linkIndex, W("Scan\\EPB\\planted")), AR_NOFILE);
  EXPECT_EQ(Read(Outside("victim.txt")), "keep");
  CloseArchive(handle);
}

TEST_F(ArchiveReaderTest, HandlesAndUnreadableArchivesAreRefused) {
  ASSERT_TRUE(test_zip::WriteFile(Update("not.zip"), "this is not an archive"));
  uint32_t error = 0;
  EXPECT_EQ(OpenArchive(Update("not.zip"), &error), nullptr);
  // Content that is not an archive gives AR_READ. A missing file also gives no handle.
  EXPECT_EQ(error, AR_READ);
  EXPECT_EQ(OpenArchive(Update("missing.zip"), &error), nullptr);

  EXPECT_EQ(CloseArchive(nullptr), AR_ARGS);
  ArchiveEntry entry;
  EXPECT_EQ(GetEntry(nullptr, 0, &entry), AR_ARGS);
  ASSERT_TRUE(test_zip::WriteZip(Update("ok.zip"), {test_zip::File("a", "b")}));
  ArchiveHandle* handle = OpenArchive(Update("ok.zip"));
  ASSERT_NE(handle, nullptr);
  // A handle whose kind is not kReadingArchive is refused with AR_ZMODE by every call,
  // CloseArchive included, so kind is restored before the real close.
  handle->kind = 2;
  EXPECT_EQ(GetEntry(handle, 0, &entry), AR_ZMODE);
  EXPECT_EQ(ExtractEntry(handle, 0, W("a")), AR_ZMODE);
  EXPECT_EQ(CloseArchive(handle), AR_ZMODE);
  handle->kind = kReadingArchive;
  EXPECT_EQ(CloseArchive(handle), AR_OK);
}

}  // namespace
}  // namespace update_test
