#include "update/install.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive_test_fixture.h"
#include "card/undo_flag.h"
#include "support/program_folder.h"
#include "support/recording_card.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/password_extractor.h"
#include "update/write_barrier.h"

namespace update_test {
namespace {

using test_support::IndexOf;
using test_support::LastIndexOf;

using std::chrono::milliseconds;
using test_zip::Entry;

class InstallTest : public CardFixture {
 protected:
  QString Zip(const QString& name, const std::vector<Entry>& entries,
              const QByteArray& password = QByteArray()) {
    const QString path = Update(name);
    EXPECT_TRUE(test_zip::WriteZip(path, entries, password));
    return path;
  }
  int Install(const QString& dest, const QStringList& archives, bool keep = false,
              std::set<QString>* tops = nullptr) {
    return InstallPackageArchives(&list, dest, keep, 1, archives, tops);
  }
  QString Label() const { return Tx("FF0400000019"); }
  QString WriteFailureText(const QString& path) const {
    return Tx("FFFF0400000D") + "\r\n\r\n" + path;
  }
  QString DamagedText(const QString& archive) const {
    return Tx(text_keys::kInstallArchiveDamaged) + "\r\n\r\n" + archive;
  }
};

TEST_F(InstallTest, PackageFolderOnTopReplacesTheOldInstallation) {
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/old.txt"), "old"));
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/TPMS/other.txt"), "neighbour"));
  const QString zip = Zip("EPB_V10.5_20260101_EN.zip",
                          {test_zip::Folder("EPB/"), test_zip::File("EPB/car.bmp", "BM"),
                           test_zip::File("EPB/version.txt", "V10.5\r\n"),
                           test_zip::File("EPB/sub/data.bin", QByteArray(50000, 'd'))});

  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}), INSTALL_DONE);

  EXPECT_EQ(FilesBelow(Card("Scan/EPB")), QStringList({"car.bmp", "sub/data.bin", "version.txt"}));
  EXPECT_EQ(Read(Card("Scan/EPB/sub/data.bin")), QByteArray(50000, 'd'));
  EXPECT_EQ(Read(Card("Scan/TPMS/other.txt")), "neighbour");
  EXPECT_FALSE(IsUndoFlagSet(W("Scan\\EPB")));
  EXPECT_TRUE(boxes.Shown().empty());
  // The label alone during the removal, then the percentage entry by entry.
  QStringList statuses;
  for (const auto& write : list.History()) {
    if (write.row == 1 && write.column == kColumnStatus) statuses << write.text;
  }
  EXPECT_EQ(statuses, QStringList({Label(), Label() + "  25.0%", Label() + "  50.0%",
                                   Label() + "  75.0%", Label() + "  100.0%"}));
  // The card's flush stands for the fixed pauses after each archive and package.
  EXPECT_TRUE(clock.Waits().empty());
}

TEST_F(InstallTest, TopFolderRulesDecideTheDestination) {
  struct Case {
    const char* title;
    std::vector<Entry> entries;
    QStringList expected;  // below Scan
  } cases[] = {
      {"one top folder named like the package",
       {test_zip::File("EPB/a.txt", "a"), test_zip::File("EPB/b/c.txt", "c")},
       {"EPB/a.txt", "EPB/b/c.txt"}},
      {"two top folders go into the parent",
       {test_zip::File("EPB/a.txt", "a"), test_zip::File("TPMS/b.txt", "b")},
       {"EPB/a.txt", "TPMS/b.txt"}},
      {"a file at the root beside a folder goes into the parent",
       {test_zip::File("EPB/a.txt", "a"), test_zip::File("root.txt", "r")},
       {"EPB/a.txt", "root.txt"}},
      {"files at the root only go into the package folder",
       {test_zip::File("a.txt", "a"), test_zip::File("b.txt", "b")},
       {"EPB/a.txt", "EPB/b.txt"}},
      {"one top folder named otherwise stays inside the package folder",
       {test_zip::File("DATA/a.txt", "a")},
       {"EPB/DATA/a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QDir(Card("Scan")).removeRecursively();
    QDir().mkpath(Card("Scan"));
    EXPECT_EQ(Install(W("Scan\\EPB"), {Zip("t.zip", c.entries)}), INSTALL_DONE);
    QStringList files = FilesBelow(Card("Scan"));
    files.removeAll("ks_undo_flag.txt");
    EXPECT_EQ(files, c.expected);
    EXPECT_FALSE(IsUndoFlagSet(W("Scan\\EPB")));
  }
}

TEST_F(InstallTest, OnlyCapitalThumbsDbIsSkipped) {
  const QString zip = Zip("t.zip", {test_zip::File("EPB/THUMBS.DB", "skip"),
                                    test_zip::File("EPB/thumbs.db", "keep"),
                                    test_zip::File("EPB/x.txt", "x")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}), INSTALL_DONE);
  EXPECT_EQ(FilesBelow(Card("Scan/EPB")), QStringList({"thumbs.db", "x.txt"}));
  EXPECT_EQ(Read(Card("Scan/EPB/thumbs.db")), "keep");
}

TEST_F(InstallTest, EncryptedArchivesGoThroughThePasswordExtractor) {
  // Info-ZIP `zip -P` and minizip's own encryption, both with the archive password.
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/car.bmp"), "BM"));
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/version.txt"), "V11.0"));
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/lib/x.bin"), QByteArray(30000, 'x')));
  const QString infoZip = Update("EPB_V11.0_20260101.zip");
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", "-P", kArchivePassword, infoZip, "EPB"},
                          Update("src")),
            0);
  const QString minizip =
      Zip("EPB_V11.0_20260101_DE.zip",
          {test_zip::Folder("EPB/"), test_zip::Secret("EPB/DE.cfg", "deutsch")}, kArchivePassword);

  std::set<QString> tops;
  EXPECT_EQ(Install(W("Scan\\EPB"), {infoZip, minizip}, false, &tops), INSTALL_DONE);
  EXPECT_EQ(FilesBelow(Card("Scan/EPB")),
            QStringList({"DE.cfg", "car.bmp", "lib/x.bin", "version.txt"}));
  EXPECT_EQ(Read(Card("Scan/EPB/lib/x.bin")), QByteArray(30000, 'x'));
  EXPECT_EQ(Read(Card("Scan/EPB/DE.cfg")), "deutsch");
  EXPECT_EQ(tops, (std::set<QString>{"EPB"}));
  EXPECT_FALSE(IsUndoFlagSet(W("Scan\\EPB")));
}

TEST_F(InstallTest, EmptyCarBitmapTriggersAPasswordExtraction) {
  std::set<QString> tops;
  const QString empty = Zip("e.zip", {test_zip::Folder("EPB/"), test_zip::File("EPB/car.bmp", "")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {empty}, false, &tops), INSTALL_DONE);
  EXPECT_EQ(tops, (std::set<QString>{"EPB"}));  // only the password extractor reports these

  tops.clear();
  const QString missing = Zip("m.zip", {test_zip::Folder("EPB/"), test_zip::File("EPB/a.txt", "a")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {missing}, false, &tops), INSTALL_DONE);
  EXPECT_TRUE(tops.empty());
}

TEST_F(InstallTest, NamesAreMatchedWithoutRegardToCaseLikeOnTheCard) {
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/DATA/CAR.BMP"), "old"));
  const QString zip = Zip("c.zip", {test_zip::File("EPB/data/car.bmp", "new"),
                                    test_zip::File("EPB/Data/New.txt", "n")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}, /*keep=*/true), INSTALL_DONE);
  EXPECT_EQ(FilesBelow(Card("Scan/EPB")), QStringList({"DATA/CAR.BMP", "DATA/New.txt"}));
  EXPECT_EQ(Read(Card("Scan/EPB/DATA/CAR.BMP")), "new");

  // A new name first, then the old file under another case: still the card's spelling.
  const QString later = Zip("l.zip", {test_zip::File("EPB/data/Other.txt", "o"),
                                      test_zip::File("EPB/Data/NEW.TXT", "newer"),
                                      test_zip::File("EPB/data/car.BMP", "again")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {later}, /*keep=*/true), INSTALL_DONE);
  EXPECT_EQ(FilesBelow(Card("Scan/EPB")),
            QStringList({"DATA/CAR.BMP", "DATA/New.txt", "DATA/Other.txt"}));
  EXPECT_EQ(Read(Card("Scan/EPB/DATA/CAR.BMP")), "again");
  EXPECT_EQ(Read(Card("Scan/EPB/DATA/New.txt")), "newer");
}

TEST_F(InstallTest, ReadOnlyFileIsRetriedThenRemovedAndWritten) {
  const QString zip = Zip("r.zip", {test_zip::File("EPB/a.txt", "new")});
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/a.txt"), "old"));
  QFile::setPermissions(Card("Scan/EPB/a.txt"), QFile::ReadOwner);
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}, /*keep=*/true), INSTALL_DONE);
  EXPECT_EQ(Read(Card("Scan/EPB/a.txt")), "new");
  EXPECT_EQ(clock.CountOf(milliseconds(50)), 5);  // six attempts, 50 ms apart
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(InstallTest, AFileThatCannotBeCreatedFailsWithTheUndoFlagLeft) {
  // A file stands where the entry needs a folder: removing the target path does not help.
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/sub"), "a file, not a folder"));
  const QString zip = Zip("f.zip", {test_zip::File("EPB/first.txt", "1"),
                                    test_zip::File("EPB/sub/x.txt", "x")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}, /*keep=*/true), INSTALL_FAILED);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, WriteFailureText(W("Scan\\") + "EPB/sub/x.txt"));
  EXPECT_EQ(boxes.Shown()[0].flags, platform::MB_OK);
  EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
}

// Letters that deflate only a little, so a patch in the middle hits compressed data.
QByteArray Noise(int size) {
  QByteArray data;
  uint32_t state = 12345;
  for (int i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    data.append(static_cast<char>('a' + (state >> 16) % 26));
  }
  return data;
}

TEST_F(InstallTest, BrokenArchivesFailTheInstallationAndKeepTheFlag) {
  const QByteArray text = Noise(20000);
  const QString inflate = Zip("inflate.zip", {test_zip::File("EPB/a.txt", "first"),
                                              test_zip::File("EPB/b.txt", text),
                                              test_zip::File("EPB/c.txt", "last")});
  ASSERT_TRUE(test_zip::PatchFile(inflate, test_zip::FindInFile(inflate, "EPB/b.txt") + 400,
                                  QByteArray(40, '\xff')));
  Entry stored = test_zip::File("EPB/b.txt", text);
  stored.stored = true;
  const QString crc = Zip("crc.zip", {test_zip::File("EPB/a.txt", "first"), stored,
                                      test_zip::File("EPB/c.txt", "last")});
  ASSERT_TRUE(test_zip::PatchFile(crc, test_zip::FindInFile(crc, text.left(32)) + 100, "#"));
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/b.txt"), text));
  const QString encrypted = Update("enc.zip");
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", "-0", "-P", kArchivePassword, encrypted, "EPB"},
                          Update("src")),
            0);
  ASSERT_TRUE(test_zip::PatchFile(encrypted, test_zip::FindInFile(encrypted, "EPB/b.txt") + 100,
                                  "\x01\x02\x03"));

  for (const QString& archive : {inflate, crc, encrypted}) {
    SCOPED_TRACE(archive.toStdString());
    const size_t before = boxes.Shown().size();
    EXPECT_EQ(Install(W("Scan\\EPB"), {archive}), INSTALL_FAILED);
    ASSERT_EQ(boxes.Shown().size(), before + 1);
    EXPECT_EQ(boxes.Shown().back().text, DamagedText(archive));
    EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
    EXPECT_FALSE(Exists(Card("Scan/EPB/c.txt")));
    // Gone from Update, so that the next update fetches it again.
    EXPECT_FALSE(Exists(archive));
  }
}

TEST_F(InstallTest, AnExceptionInsideAnArchiveFailsTheInstallation) {
  const QString zip = Zip("x.zip", {test_zip::File("EPB/a", "a"), test_zip::File("EPB/b", "b"),
                                    test_zip::File("EPB/c", "c")});
  int progress = 0;
  list.onSetText = [&](int, int, const QString& text) {
    if (text != Label() && ++progress == 2) throw std::runtime_error("list gone");
  };
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip, Zip("y.zip", {test_zip::File("EPB/d", "d")})}),
            INSTALL_FAILED);
  list.onSetText = nullptr;
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, DamagedText(zip));
  EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
  EXPECT_FALSE(Exists(Card("Scan/EPB/c")));
  EXPECT_FALSE(Exists(Card("Scan/EPB/d")));
  // Nothing was wrong with the archive itself: it stays.
  EXPECT_TRUE(Exists(zip));
}

TEST_F(InstallTest, HostileNamesNeverLeaveThePackageFolder) {
  ASSERT_TRUE(test_zip::WriteFile(Outside("x"), "untouched"));
  const QString zip = Zip("h.zip", {test_zip::File("..\\..\\..\\outside\\x", "1"),
                                    test_zip::File("a/../../../../outside/x", "2"),
                                    test_zip::File("C:\\x", "3"),
                                    test_zip::File("/etc/x", "4"),
                                    test_zip::File("\\\\server\\x", "5"),
                                    test_zip::File("..", "6"),
                                    test_zip::File("K:/Scan/TPMS/x", "7")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}), INSTALL_DONE);
  EXPECT_EQ(FilesBelow(Outside()), QStringList({"x"}));
  EXPECT_EQ(Read(Outside("x")), "untouched");
  // Several root-level names make the parent the destination; everything stays below it.
  QStringList files = FilesBelow(Card());
  EXPECT_EQ(files, QStringList({"Scan/Scan/TPMS/x", "Scan/etc/x", "Scan/outside/x",
                                "Scan/server/x", "Scan/x"}));
  EXPECT_EQ(Read(Card("Scan/outside/x")), "2");
}

TEST_F(InstallTest, LinkEntriesBecomePlainFiles) {
  ASSERT_TRUE(QDir().mkpath(Update("src/EPB")));
  ASSERT_TRUE(QFile::link(Outside(), Update("src/EPB/escape")));
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/a.txt"), "a"));
  const QString zip = Update("l.zip");
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", "-y", zip, "EPB"}, Update("src")), 0);
  // A second archive then tries to write through the link's name.
  const QString through = Zip("t.zip", {test_zip::File("EPB/escape/planted.txt", "p")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}), INSTALL_DONE);
  EXPECT_TRUE(IsFile(Card("Scan/EPB/escape")));
  EXPECT_EQ(Install(W("Scan\\EPB"), {through}, /*keep=*/true), INSTALL_FAILED);
  EXPECT_TRUE(FilesBelow(Outside()).isEmpty());
}

TEST_F(InstallTest, StopOrCardRemovalMidArchiveLeavesTheFlag) {
  std::vector<Entry> entries;
  for (int i = 0; i < 8; ++i) entries.push_back(test_zip::File("EPB/f" + QByteArray::number(i), "x"));
  const QString first = Zip("one.zip", entries);
  const QString second = Zip("two.zip", {test_zip::File("EPB/g", "y")});
  for (std::atomic<int>* flag : {&StopRequested, &CardRemoved}) {
    ResetRunFlags();
    int progress = 0;
    list.onSetText = [&](int, int, const QString& text) {
      if (text != Label() && ++progress == 3) flag->store(1);
    };
    EXPECT_EQ(Install(W("Scan\\EPB"), {first, second}), INSTALL_STOPPED);
    list.onSetText = nullptr;
    EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
    EXPECT_TRUE(Exists(Card("Scan/EPB/f2")));
    EXPECT_FALSE(Exists(Card("Scan/EPB/f3")));
    EXPECT_FALSE(Exists(Card("Scan/EPB/g")));
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

// A package of several archives (one per language) is finished only with its last archive:
// cut short in the wait between two, it holds the new files of one language and the old of
// the next, so the flag stays until the last archive is written.
TEST_F(InstallTest, FlagStaysUntilTheLastArchiveIsWritten) {
  const QString first = Zip("1.zip", {test_zip::File("EPB/a", "a"), test_zip::File("EPB/b", "b")});
  const QString second = Zip("2.zip", {test_zip::File("EPB/c", "c")});
  std::vector<bool> flagged;
  list.onSetText = [&](int, int, const QString& text) {
    if (text != Label()) flagged.push_back(IsUndoFlagSet(W("Scan\\EPB")));
  };
  int archivesDone = 0;
  std::vector<bool> between;
  std::function<void()> afterFirst;
  // The card's flush at the end of each archive: the flag is still there at both.
  test_support::RecordingCard watching;
  test_support::ScopedCardIo scoped(&watching);
  watching.beforeFlush = [&] {
    ++archivesDone;
    between.push_back(IsUndoFlagSet(W("Scan\\EPB")));
    if (archivesDone == 1 && afterFirst) afterFirst();
  };
  EXPECT_EQ(Install(W("Scan\\EPB"), {first, second}), INSTALL_DONE);
  list.onSetText = nullptr;
  EXPECT_EQ(archivesDone, 2);
  EXPECT_EQ(between, std::vector<bool>({true, true}));
  EXPECT_FALSE(IsUndoFlagSet(W("Scan\\EPB")));
  EXPECT_EQ(flagged, std::vector<bool>({true, true, true}));

  // Stopped or card pulled in that wait: the package stays marked.
  for (std::atomic<int>* flag : {&StopRequested, &CardRemoved}) {
    ResetRunFlags();
    archivesDone = 0;
    between.clear();
    afterFirst = [flag] { flag->store(1); };
    EXPECT_EQ(Install(W("Scan\\EPB"), {first, second}), INSTALL_STOPPED);
    EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
    EXPECT_FALSE(Exists(Card("Scan/EPB/c")));
  }
  ResetRunFlags();
}

TEST_F(InstallTest, FriendListRemovesOnlyFoldersOnTheCard) {
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/Make/BMW/old.txt"), "old"));
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/Make/MINI/version.txt"), "V1.0"));
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/Make/AUDI/A4/link.txt"), "Make\\AUDI"));
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/Other/keep.txt"), "kept"));
  ASSERT_TRUE(test_zip::WriteFile(Card("savefile/report.cbf"), "kept"));
  ASSERT_TRUE(test_zip::WriteFile(Outside("victim/version.txt"), "kept"));
  ASSERT_TRUE(test_zip::WriteFile(
      Card("Scan/Make/BMW/friend.txt"),
      "BMW\r\nmini\r\nAUDI\\A4\r\n\r\n..\\Other\\..\\..\\..\\..\\outside\\victim\r\n"
      "..\\..\\..\\outside\\victim\r\nK:\\Scan\\Other\r\n\\Scan\\Other\r\n..\\..\r\n"
      "..\\..\\..\r\n"));
  const QString zip = Zip("bmw.zip", {test_zip::File("BMW/new.txt", "new")});
  EXPECT_EQ(Install(W("Scan\\Make\\BMW"), {zip}), INSTALL_DONE);
  // The package itself and its two related packages go; AUDI, which only holds one, stays.
  EXPECT_EQ(FilesBelow(Card("Scan/Make")), QStringList({"BMW/new.txt"}));
  EXPECT_TRUE(QFileInfo(Card("Scan/Make/AUDI")).isDir());
  EXPECT_EQ(Read(Card("Scan/Other/keep.txt")), "kept");
  EXPECT_EQ(Read(Card("savefile/report.cbf")), "kept");
  EXPECT_EQ(Read(Outside("victim/version.txt")), "kept");
}

// A friend.txt line that names the package's parent, Scan, the card root, a folder that merely
// holds packages, the operating software's files or a package outside the parent removes
// nothing: the card keeps every other package and its identity.
TEST_F(InstallTest, FriendLinesOutsideTheRelatedPackagesAreIgnored) {
  const QStringList card = {"Scan/version.txt",      "Scan/device.ini",
                            "Scan/EN.cfg",           "Scan/Language/EN.txt",
                            "Scan/EOBD/version.txt", "Scan/EOBD/car.bmp",
                            "Scan/Make/BMW/version.txt", "Scan/Make/BMW/car.bmp",
                            "Scan/Make/MINI/version.txt", "Scan/Make/AUDI/A4/version.txt",
                            "savefile/report.cbf"};
  struct Case {
    const char* package;  // below Scan
    QByteArray friends;
  } cases[] = {
      {"Make/BMW", ".."},
      {"Make/BMW", "."},
      {"Make/BMW", "\r\n   \r\n"},
      {"Make/BMW", "..\\.."},
      {"Make/BMW", "..\\..\\Scan"},
      {"Make/BMW", "BMW\\.."},
      {"Make/BMW", "./"},
      {"Make/BMW", "AUDI"},
      {"Make/BMW", "..\\EOBD"},
      {"Make/BMW", "K:\\Scan\\Make\\MINI"},
      {"Make/BMW", "\\Scan\\Make\\MINI"},
      {"Make/BMW", "/Scan/Make/MINI"},
      {"EOBD", "Make"},
      {"EOBD", "Language"},
      {"EOBD", ".."},
      {"EOBD", "..\\Scan"},
      {"EOBD", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + " friend.txt: " + c.friends.toStdString());
    QDir(Card()).removeRecursively();
    for (const QString& file : card) ASSERT_TRUE(test_zip::WriteFile(Card(file), "x"));
    const QString friendFile = "Scan/" + QString(c.package) + "/friend.txt";
    ASSERT_TRUE(test_zip::WriteFile(Card(friendFile), c.friends + "\r\n"));
    const QString name = QString(c.package).section('/', -1);
    const QString zip = Zip("p.zip", {test_zip::File((name + "/new.txt").toUtf8(), "new")});

    EXPECT_EQ(Install(W("Scan/" + QString(c.package)), {zip}), INSTALL_DONE);

    QStringList expected = card;
    expected << friendFile << "Scan/" + QString(c.package) + "/new.txt";
    expected.sort();
    EXPECT_EQ(FilesBelow(Card()), expected);
  }
}

TEST_F(InstallTest, FriendLinesAreReadInTheCardCodePage) {
  // Under English the tool writes its files in Windows-1252, whatever the machine's locale.
  test_support::TempProgramFolder program;
  program.WriteDovalink(0, 0);
  ASSERT_TRUE(test_zip::WriteFile(Card(QString::fromUtf8("Scan/Make/CITROËN/version.txt")), "V1"));
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/Make/PEUGEOT/friend.txt"), "PEUGEOT\r\nCITRO\xCBN\r\n"));
  const QString zip = Zip("p.zip", {test_zip::File("PEUGEOT/new.txt", "new")});
  EXPECT_EQ(Install(W("Scan\\Make\\PEUGEOT"), {zip}), INSTALL_DONE);
  EXPECT_EQ(FilesBelow(Card("Scan/Make")), QStringList({"PEUGEOT/new.txt"}));
}

TEST_F(InstallTest, RemovalNeverFollowsALinkOutOfThePackage) {
  ASSERT_TRUE(test_zip::WriteFile(Outside("victim/keep.txt"), "kept"));
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/old.txt"), "old"));
  ASSERT_TRUE(QFile::link(Outside("victim"), Card("Scan/EPB/link")));
  QDir().mkpath(Card("Scan/EPB/ro"));
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/ro/f.txt"), "f"));
  QFile::setPermissions(Card("Scan/EPB/ro/f.txt"), QFile::ReadOwner);
  QFile::setPermissions(Card("Scan/EPB/ro"), QFile::ReadOwner | QFile::ExeOwner);
  const QString zip = Zip("e.zip", {test_zip::File("EPB/new.txt", "new")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}), INSTALL_DONE);
  EXPECT_EQ(FilesBelow(Card("Scan/EPB")), QStringList({"new.txt"}));
  EXPECT_EQ(Read(Outside("victim/keep.txt")), "kept");
}

TEST_F(InstallTest, KeepingOldFilesAndTheCardRoot) {
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/old.txt"), "old"));
  EXPECT_EQ(Install(W("Scan\\EPB"), {Zip("k.zip", {test_zip::File("EPB/new.txt", "n")})}, true),
            INSTALL_DONE);
  EXPECT_EQ(FilesBelow(Card("Scan/EPB")), QStringList({"new.txt", "old.txt"}));

  // The operating software lands on the card root, which is never emptied first; nor is it
  // for a package whose folder is the root without the marker.
  ASSERT_TRUE(test_zip::WriteFile(Card("savefile/report.cbf"), "kept"));
  const QString os = Zip("X431_SYS_SOFTWARE_V20.1_20260101.zip",
                         {test_zip::File("Scan/version.txt", "V20.1"),
                          test_zip::File("Scan/Language/EN.cfg", "en")});
  EXPECT_EQ(Install(W(""), {os}), INSTALL_DONE);
  EXPECT_EQ(Read(Card("Scan/version.txt")), "V20.1");
  EXPECT_EQ(Read(Card("savefile/report.cbf")), "kept");
  EXPECT_EQ(Install(W(""), {Zip("plain.zip", {test_zip::File("Scan/x.txt", "x")})}), INSTALL_DONE);
  EXPECT_EQ(Read(Card("savefile/report.cbf")), "kept");
  EXPECT_EQ(Read(Card("Scan/EPB/old.txt")), "old");
  EXPECT_FALSE(Exists(Card("ks_undo_flag.txt")));
}

TEST_F(InstallTest, AnArchiveThatCannotBeOpenedStops) {
  ASSERT_TRUE(test_zip::WriteFile(Update("bad.zip"), "not a zip"));
  const QString good = Zip("good.zip", {test_zip::File("EPB/a", "a")});
  EXPECT_EQ(Install(W("Scan\\EPB"), {good, Update("bad.zip")}), INSTALL_STOPPED);
  EXPECT_EQ(Install(W("Scan\\EPB"), {Update("missing.zip")}), INSTALL_STOPPED);
  EXPECT_TRUE(boxes.Shown().empty());
}

// What the card holds after a pulled card or a power cut depends on what was flushed when:
// the flag is on the card before the old files go and before any new file, every new file is
// flushed and read back before the flag goes, and the flag's removal is flushed last.
TEST_F(InstallTest, TheCardHoldsEveryFileBeforeTheFlagGoes) {
  ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/version.txt"), "V10.0"));
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/DE.cfg"), "deutsch"));
  const QString encrypted = Update("EPB_V11.0_DE.zip");
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", "-P", kArchivePassword, encrypted, "EPB"},
                          Update("src")),
            0);
  const QString plain = Zip("EPB_V11.0_EN.zip", {test_zip::File("EPB/version.txt", "V11.0"),
                                                 test_zip::File("EPB/a.bin", Noise(70000)),
                                                 test_zip::File("EPB/sub/b.bin", "b")});
  test_support::RecordingCard card;
  test_support::ScopedCardIo scoped(&card);

  ASSERT_EQ(Install(W("Scan\\EPB"), {plain, encrypted}), INSTALL_DONE);
  card.Note("returned");

  const std::vector<std::string> events = card.Events();
  const std::string folder = Card("Scan/EPB").toStdString();
  const std::string flag = folder + "/ks_undo_flag.txt";
  // The old installation goes only once the card holds the flag; the flag goes last.
  const int marked = IndexOf(events, "created " + flag);
  const int oldRemoved = IndexOf(events, "removed " + folder + "/version.txt");
  ASSERT_GE(marked, 0);
  EXPECT_GT(IndexOf(events, "sync-folder " + folder, marked), marked);
  EXPECT_GT(oldRemoved, IndexOf(events, "sync-folder " + folder, marked));
  EXPECT_GT(IndexOf(events, "removed " + flag), oldRemoved);
  // The folder was removed with the old files: marked again before its first new file.
  const int remarked = IndexOf(events, "created " + flag, oldRemoved);
  const int firstNew = IndexOf(events, "created " + folder + "/version.txt", oldRemoved);
  ASSERT_GE(remarked, 0);
  EXPECT_LT(IndexOf(events, "sync-folder " + folder, remarked), firstNew);

  // Each new file: written, then flushed with the card, then read back from it.
  for (const char* name : {"version.txt", "a.bin", "sub/b.bin", "DE.cfg"}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    const int written = LastIndexOf(events, "created " + path);
    const int flushed = IndexOf(events, "syncfs", written);
    ASSERT_GE(written, 0);
    ASSERT_GT(flushed, written);
    EXPECT_GT(IndexOf(events, "read-back " + path, flushed), flushed);
  }
  // Only after all of that does the flag go, and its removal is flushed before the caller
  // hears that the package is installed.
  const int flagGone = LastIndexOf(events, "removed " + flag);
  EXPECT_GT(flagGone, LastIndexOf(events, "syncfs"));
  EXPECT_GT(flagGone, LastIndexOf(events, "read-back " + folder + "/DE.cfg"));
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3], "removed " + flag);
  EXPECT_EQ(events[events.size() - 2], "sync-folder " + folder);
  EXPECT_EQ(events.back(), "returned");
  EXPECT_EQ(Read(Card("Scan/EPB/DE.cfg")), "deutsch");
  EXPECT_TRUE(clock.Waits().empty());
}

// The flag is made once per archive, not after every entry; the password extractor still
// makes its own where the top folder is.
TEST_F(InstallTest, TheFlagIsNotRewrittenForEveryEntry) {
  const auto flagsMade = [&](int entries, bool encrypted) {
    QDir(Update("src")).removeRecursively();
    QDir(Card("Scan/EPB")).removeRecursively();
    std::vector<Entry> files;
    for (int i = 0; i < entries; ++i) {
      const QByteArray name = "EPB/f" + QByteArray::number(i);
      files.push_back(test_zip::File(name, "x"));
      EXPECT_TRUE(test_zip::WriteFile(Update("src/" + name), "x"));
    }
    QString zip = Update("e.zip");
    QFile::remove(zip);
    if (encrypted) {
      EXPECT_EQ(test_zip::Run("zip", {"-q", "-r", "-P", kArchivePassword, zip, "EPB"}, Update("src")), 0);
    } else {
      zip = Zip("p.zip", files);
    }
    test_support::RecordingCard card;
    test_support::ScopedCardIo scoped(&card);
    EXPECT_EQ(Install(W("Scan\\EPB"), {zip}), INSTALL_DONE);
    int made = 0;
    for (const std::string& event : card.Events()) {
      made += event == "created " + Card("Scan/EPB/ks_undo_flag.txt").toStdString();
    }
    return made;
  };
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    const int few = flagsMade(2, encrypted);
    EXPECT_GE(few, 1);
    EXPECT_EQ(flagsMade(40, encrypted), few);
  }
}

// A card that hands back other bytes than it was given fails the package, plain or encrypted,
// with the flag left and the file named; the archive itself is fine and stays.
TEST_F(InstallTest, ACardThatReadsBackOtherDataFailsThePackage) {
  const QByteArray data = Noise(50000);
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/car.bmp"), "BM"));
  ASSERT_TRUE(test_zip::WriteFile(Update("src/EPB/data.bin"), data));
  const QString encrypted = Update("enc.zip");
  ASSERT_EQ(test_zip::Run("zip", {"-q", "-r", "-P", kArchivePassword, encrypted, "EPB"},
                          Update("src")),
            0);
  const QString plain = Zip("plain.zip", {test_zip::File("EPB/car.bmp", "BM"),
                                          test_zip::File("EPB/data.bin", data)});
  struct Case {
    QString archive;
    QString shownPath;
  } cases[] = {{plain, W("Scan\\") + "EPB/data.bin"}, {encrypted, W("Scan\\EPB\\data.bin")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive.toStdString());
    test_support::RecordingCard card;
    test_support::ScopedCardIo scoped(&card);
    card.SpoilReadsOf("/EPB/data.bin");
    const size_t before = boxes.Shown().size();
    EXPECT_EQ(Install(W("Scan\\EPB"), {c.archive}), INSTALL_FAILED);
    ASSERT_EQ(boxes.Shown().size(), before + 1);
    EXPECT_EQ(boxes.Shown().back().text,
              Tx(text_keys::kInstallReadBackMismatch) + "\r\n\r\n" + c.shownPath);
    EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
    EXPECT_TRUE(Exists(c.archive));
    // What was written is right; only the card's answer was not.
    EXPECT_EQ(Read(Card("Scan/EPB/data.bin")), data);

    // The same card with the check turned off takes the package as installed.
    SetReadBackVerification(false);
    EXPECT_EQ(Install(W("Scan\\EPB"), {c.archive}), INSTALL_DONE);
    SetReadBackVerification(true);
    EXPECT_EQ(boxes.Shown().size(), before + 1);
    EXPECT_FALSE(IsUndoFlagSet(W("Scan\\EPB")));
  }
  // A card that answers truly passes the check.
  EXPECT_EQ(Install(W("Scan\\EPB"), {plain, encrypted}), INSTALL_DONE);
}

// Many files are read back with the next ones already asked for: the first that differs or
// is missing is the one named, wherever it stands, and no file is left open.
TEST_F(InstallTest, TheReadBackNamesTheFirstFileOfManyThatDiffers) {
  const auto openFiles = [] { return QDir("/proc/self/fd").entryList(QDir::Files).size(); };
  const auto name = [](int i) { return QString("f%1.bin").arg(i, 2, 10, QChar('0')); };
  WriteBarrier barrier;
  for (int i = 0; i < 40; ++i) {
    const QByteArray data = Noise(1000 + 37 * i);
    ASSERT_TRUE(test_zip::WriteFile(Card("Scan/EPB/" + name(i)), data));
    barrier.Add(Card("Scan/EPB/" + name(i)), W("Scan\\EPB\\") + name(i),
                static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()),
                                            static_cast<uInt>(data.size()))),
                static_cast<uint64_t>(data.size()));
  }
  test_support::RecordingCard card;
  test_support::ScopedCardIo scoped(&card);
  const qsizetype before = openFiles();
  EXPECT_EQ(barrier.FirstMismatch(), QString());

  struct Case {
    int spoiled;  // -1: none
    int removed;  // -1: none
    int named;
  } cases[] = {{25, -1, 25}, {33, 2, 2}, {1, 30, 1}, {-1, 39, 39}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    card.SpoilReadsOf(c.spoiled < 0 ? std::string("/nothing") : ("/" + name(c.spoiled)).toStdString());
    if (c.removed >= 0) {
      ASSERT_TRUE(QFile::rename(Card("Scan/EPB/" + name(c.removed)), Card("aside")));
    }
    EXPECT_EQ(barrier.FirstMismatch(), W("Scan\\EPB\\") + name(c.named));
    EXPECT_EQ(openFiles(), before);
    if (c.removed >= 0) {
      ASSERT_TRUE(QFile::rename(Card("aside"), Card("Scan/EPB/" + name(c.removed))));
    }
  }
}

// A card pulled after the last entry but before the flush, or before the read-back, is a
// removed card: the package stops with its flag, and no box blames the card's data.
TEST_F(InstallTest, ACardPulledBeforeTheFlushStopsWithoutABox) {
  const QString zip = Zip("p.zip", {test_zip::File("EPB/a.txt", "a")});
  test_support::RecordingCard pulling;
  test_support::ScopedCardIo scoped(&pulling);
  pulling.beforeFlush = [&] { ASSERT_TRUE(QDir().rename(Card(), Card() + ".away")); };
  EXPECT_EQ(Install(W("Scan\\EPB"), {zip}), INSTALL_STOPPED);
  pulling.beforeFlush = nullptr;
  EXPECT_TRUE(boxes.Shown().empty());
  ASSERT_TRUE(QDir().rename(Card() + ".away", Card()));
  EXPECT_TRUE(IsUndoFlagSet(W("Scan\\EPB")));
}

}  // namespace
}  // namespace update_test
