/*
 * Tests ExtractWithPassword on archives protected by the program's archive password, built by the
 * zip tool or by test_zip. Each test extracts into a package folder on the fixture's card. It then
 * checks the written files, the status text put in the list, the message boxes shown and the undo
 * flag. A list callback that sets a run flag or renames the card root stops an extraction partway,
 * standing for a user stop or a removed card.
 */
#include <gtest/gtest.h>

#include "archive_test_fixture.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/password_extractor.h"
#include "card/undo_flag.h"

namespace update_test {
namespace {

using test_zip::Entry;

class PasswordExtractorTest : public CardFixture {
 protected:
  // An Info-ZIP archive of the folder tree under Update/src, encrypted with the program's
  // archive password.
  QString InfoZipEncrypted(const QString& name, const QStringList& paths) {
    const QString zip = Update(name);
    // The zip tool runs inside Update/src, so the listed folders are stored with their names
    // relative to it, and -P encrypts every entry.
    QStringList args = {"-q", "-r", "-P", QString::fromLatin1(kArchivePassword), zip};
    args += paths;
    EXPECT_EQ(test_zip::Run("zip", args, Update("src")), 0);
    return zip;
  }
};

TEST_F(PasswordExtractorTest, InfoZipArchiveWithThePackageFolderOnTop) {
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/version.txt"), "V10.5\n"));
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/car.bmp"), "BM"));
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/sub/data.bin"), QByteArray(70000, 'd')));
  const QString zip = InfoZipEncrypted("epb.zip", {"EPB"});

  std::set<QString> tops;
  // The archive's top folder EPB equals the destination's last folder, so it is not nested again.
  // The last argument collects the top-level names seen, and row 1 of the list receives the
  // progress.
  EXPECT_EQ(ExtractWithPassword(zip, W("Scan\\EPB"), kArchivePassword, &list, 1, &tops), PX_DONE);
  EXPECT_EQ(Read(Card("Scan/EPB/version.txt")), "V10.5\n");
  EXPECT_EQ(Read(Card("Scan/EPB/sub/data.bin")), QByteArray(70000, 'd'));
  EXPECT_FALSE(Exists(Card("Scan/EPB/EPB")));
  EXPECT_EQ(tops, (std::set<QString>{"EPB"}));
  // The extractor marks the package; clearing it is the installer's job once all is written.
  EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
  // The final status is the install text followed by 100.0%.
  EXPECT_EQ(list.ItemText(1, kColumnStatus), Tx("FF0400000019") + "  100.0%");
}

TEST_F(PasswordExtractorTest, MinizipArchiveMixingEncryptedAndPlainEntries) {
  // No folder entries at all, and the package folder named in capitals differently.
  ASSERT_TRUE(QDir().mkpath(Card("Scan/TPMS")));
  const QString zip = Update("mixed.zip");
  ASSERT_TRUE(test_zip::WriteZip(zip,
                                 {test_zip::Secret("tpms/a.txt", "secret a"),
                                  test_zip::File("tpms/b.txt", "plain b"),
                                  test_zip::Secret("tpms/c/d.txt", QByteArray(40000, 'c'))},
                                 kArchivePassword));
  // Entries under tpms/ land directly in the existing Scan/TPMS, so the top folder is matched
  // without regard to case. Plain and encrypted entries come out alike.
  EXPECT_EQ(ExtractWithPassword(zip, W("Scan\\TPMS"), kArchivePassword, &list, 0), PX_DONE);
  EXPECT_EQ(Read(Card("Scan/TPMS/a.txt")), "secret a");
  EXPECT_EQ(Read(Card("Scan/TPMS/b.txt")), "plain b");
  EXPECT_EQ(Read(Card("Scan/TPMS/c/d.txt")), QByteArray(40000, 'c'));
}

TEST_F(PasswordExtractorTest, WrongPasswordIsADamagedArchive) {
  const QString zip = Update("other.zip");
  ASSERT_TRUE(test_zip::WriteZip(
      zip, {test_zip::Secret("EPB/a.txt", QByteArray("some text to deflate ").repeated(50))},
      "another password"));
  // A wrong password is reported as a broken archive, not as a separate case.
  EXPECT_EQ(ExtractWithPassword(zip, W("Scan\\EPB"), kArchivePassword, &list, 0), PX_BROKEN);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // Exactly one box is shown: the damage text, a blank line, then the archive path.
  EXPECT_EQ(boxes.Shown()[0].text, Tx(text_keys::kInstallArchiveDamaged) + "\r\n\r\n" + zip);
}

TEST_F(PasswordExtractorTest, HostileNamesStayBelowTheDestination) {
  const QString zip = Update("hostile.zip");
  ASSERT_TRUE(test_zip::WriteZip(zip,
                                 {test_zip::Secret("..\\..\\..\\outside\\a.txt", "1"),
                                  test_zip::Secret("EPB/../../../outside/b.txt", "2"),
                                  test_zip::Secret("C:\\c.txt", "3"),
                                  test_zip::Secret("/outside/d.txt", "4")},
                                 kArchivePassword));
  EXPECT_EQ(ExtractWithPassword(zip, W("Scan\\EPB"), kArchivePassword, &list, 0), PX_DONE);
  // Parent steps, drive letters and leading slashes are dropped from the names, so every entry
  // lands under Scan/EPB and none under Outside().
  EXPECT_TRUE(FilesBelow(Outside()).isEmpty());
  EXPECT_EQ(Read(Card("Scan/EPB/outside/a.txt")), "1");
  EXPECT_EQ(Read(Card("Scan/EPB/outside/b.txt")), "2");
  EXPECT_EQ(Read(Card("Scan/EPB/c.txt")), "3");
  EXPECT_EQ(Read(Card("Scan/EPB/outside/d.txt")), "4");
}

TEST_F(PasswordExtractorTest, StopAndCardRemovalEndBetweenEntries) {
  // The same run is done once per flag, and ResetRunFlags clears both before each.
  for (std::atomic<int>* flag : {&StopRequested, &CardRemoved}) {
    ResetRunFlags();
    std::vector<Entry> entries;
    // Ten one-byte entries f0 to f9 give ten progress updates if nothing stops the run.
    for (int i = 0; i < 10; ++i) entries.push_back(test_zip::Secret("EPB/f" + QByteArray::number(i), "x"));
    const QString zip = Update("many.zip");
    ASSERT_TRUE(test_zip::WriteZip(zip, entries, kArchivePassword));
    int progress = 0;
    list.onSetText = [&](int, int, const QString&) {
      // The third update raises the flag, so f0 to f2 are written and f3 is never started.
      if (++progress == 3) flag->store(1);
    };
    EXPECT_EQ(ExtractWithPassword(zip, W("Scan\\EPB"), kArchivePassword, &list, 0), PX_STOPPED);
    list.onSetText = nullptr;
    EXPECT_TRUE(Exists(Card("Scan/EPB/f2")));
    EXPECT_FALSE(Exists(Card("Scan/EPB/f3")));
    // A stopped run leaves the undo flag set for the installer and shows no box.
    EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

// The card taken away before the watcher has noticed: the entries that follow fail to write,
// and neither they nor their folders appear where the card was mounted.
TEST_F(PasswordExtractorTest, AGoneCardIsNotRecreated) {
  const QString zip = Update("gone.zip");
  ASSERT_TRUE(test_zip::WriteZip(zip,
                                 {test_zip::Secret("EPB/a.txt", "a"), test_zip::Folder("EPB/deep/"),
                                  test_zip::Secret("EPB/deep/b.txt", "b"),
                                  test_zip::Secret("EPB/other/c.txt", "c")},
                                 kArchivePassword));
  list.onSetText = [&](int, int, const QString&) {
    // The first update comes after a.txt is written. Renaming the root there makes every later
    // folder and file find the card gone.
    if (Exists(Card())) QDir().rename(Card(), Card() + ".away");
  };
  EXPECT_EQ(ExtractWithPassword(zip, W("Scan\\EPB"), kArchivePassword, &list, 0), PX_STOPPED);
  list.onSetText = nullptr;
  EXPECT_FALSE(Exists(Card()));
  // Only a.txt reached the card, and nothing was made at the old mount path.
  EXPECT_EQ(FilesBelow(Card() + ".away"), QStringList{"Scan/EPB/a.txt"});
}

}  // namespace
}  // namespace update_test
