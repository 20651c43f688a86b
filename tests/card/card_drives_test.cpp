// Drive scan and card identity on real folder trees acting as simulated cards.
#include "card/card_drives.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "card_test_util.h"
#include "platform/drives.h"
#include "platform/paths.h"

namespace {

// Card description for cardbuilder with a device serial, system, language and one make; the serial
// test expects TVN100000001 from it.
const char* const kCard = "device TVN100000001\nsystem V10.00 EN\nlanguage EN\n"
                          "make Make\\BMW V10.00\n";

// Simulated cards listed in a cards.cfg of their own; no mounted drive counts.
class CardDrivesTest : public ::testing::Test {
 protected:
  // The drive scan reads an empty mountinfo, an empty sys folder and this test's cards.cfg, so
  // only drives added through AddDrive exist.
  void SetUp() override {
    ASSERT_TRUE(base_.isValid());
    QFile(base_.path() + "/mountinfo").open(QIODevice::WriteOnly);
    QDir(base_.path()).mkpath("sys");
    platform::SetDriveSources({base_.path() + "/mountinfo", base_.path() + "/sys",
                               base_.path() + "/cards.cfg"});
  }
  // Resets the drive sources that SetUp pointed at this test's folder.
  void TearDown() override { platform::SetDriveSources({}); }

  // A folder that becomes drive letter when the drives are scanned.
  QString AddDrive(QChar letter, const QString& description = QString()) {
    const QString folder = base_.path() + "/drive" + letter;
    EXPECT_TRUE(QDir().mkpath(folder));
    // Without a description the folder stays empty, like a plain stick.
    if (!description.isEmpty()) {
      QString error;
      EXPECT_TRUE(cardbuilder::BuildCard(description, folder, &error)) << error.toStdString();
    }
    EXPECT_TRUE(cardbuilder::AddSimulatedCard(base_.path() + "/cards.cfg", letter, folder));
    platform::Drives()->Refresh();  // the letter reaches the folder from now on
    return folder;
  }
  void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }

  QTemporaryDir base_;
};

// Only E and H count as cards and come first. D has a device file but no Scan\Make, and G has no
// device file, so both sort with the plain stick F.
TEST_F(CardDrivesTest, CardDrivesComeFirst) {
  AddDrive('E', kCard);
  AddDrive('H', kCard);
  EXPECT_TRUE(HasCardSignature("E:\\"));
  CardDrives drives;
  drives.ScanDrives();
  EXPECT_EQ(drives.Drives(), (DriveList{"H:\\", "E:\\"}));

  AddDrive('F');  // a plain stick
  AddDrive('G', "system V10.00\nlanguage EN\nmake Make\\BMW V10.00\n");  // no device file
  AddDrive('D', "device TVN1\nfile Scan\\Language\\EN\\x.txt\n");  // no Scan\Make
  drives.ScanDrives();
  EXPECT_EQ(drives.Drives(), (DriveList{"H:\\", "E:\\", "D:\\", "F:\\", "G:\\"}));
}

TEST_F(CardDrivesTest, ScanReplacesTheListAndTellsTheObserver) {
  struct Observer : IDriveListObserver {
    std::vector<DriveList> lists;
    void OnDriveList(const DriveList& drives) override { lists.push_back(drives); }
  } observer;
  const QString e = AddDrive('E', kCard);
  AddDrive('G');
  CardDrives drives;
  drives.SetObserver(&observer);
  // Raised beforehand to show that a scan clears it.
  SerialFileFound = true;
  drives.ScanDrives();
  EXPECT_FALSE(SerialFileFound);

  ASSERT_TRUE(QDir(e).removeRecursively());  // card pulled
  drives.ScanDrives();
  // Each scan hands its whole new list to the observer once, so two scans give two lists.
  ASSERT_EQ(observer.lists.size(), 2u);
  EXPECT_EQ(observer.lists[0], (DriveList{"E:\\", "G:\\"}));
  EXPECT_EQ(observer.lists[1], (DriveList{"G:\\"}));
  EXPECT_EQ(drives.Drives(), (DriveList{"G:\\"}));
}

TEST_F(CardDrivesTest, NoRemovableDrive) {
  CardDrives drives;
  drives.ScanDrives();
  EXPECT_TRUE(drives.Drives().isEmpty());
}

// An empty drive yields an empty serial, yet a Scan folder is created on it.
TEST_F(CardDrivesTest, BlankDriveGetsItsScanFolder) {
  const QString blank = AddDrive('F');
  CardDrives drives;
  drives.ScanDrives();
  ASSERT_EQ(drives.Drives(), (DriveList{"F:\\"}));
  EXPECT_EQ(drives.IdentifyCard("F:\\"), QString());
  EXPECT_TRUE(QFileInfo(blank + "/Scan").isDir());
  EXPECT_TRUE(drives.KnownSerials().isEmpty());

  // An existing scan folder in another letter case is used, not doubled.
  const QString other = AddDrive('G', "file scan\\readme.txt x\n");
  drives.IdentifyCard("G:\\");
  EXPECT_EQ(QDir(other).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"scan"});

  // A letter without a drive creates nothing anywhere.
  EXPECT_EQ(drives.IdentifyCard("Q:\\"), QString());
}

TEST_F(CardDrivesTest, SerialFromTheDeviceFile) {
  AddDrive('E', QString(kCard) + "names upper\n");
  CardDrives drives;
  EXPECT_EQ(ReadDeviceSerial("E:\\"), "TVN100000001");
  EXPECT_EQ(drives.IdentifyCard("E:\\"), "TVN100000001");
  EXPECT_EQ(drives.IdentifyCard("E:\\"), "TVN100000001");
  EXPECT_EQ(drives.KnownSerials(), (SerialList{"TVN100000001"}));
  EXPECT_FALSE(SerialFileFound);
}

TEST_F(CardDrivesTest, DeviceFilesWithoutAUsableSerial) {
  struct Case {
    const char* content;
    const char* serial;
  };
  // The serial is the Serial key of the [Device] section, trimmed, with section and key matched in
  // any letter case. An empty file, a missing key, another section, an inner space or an empty
  // value all give no serial.
  const Case cases[] = {
      {"[Device]\nSerial=  TVN200000002  \n", "TVN200000002"},
      {"[device]\r\nserial=tvn3\r\n", "tvn3"},
      {"", ""},
      {"[Device]\nModel=TV-500\n", ""},
      {"[Other]\nSerial=TVN4\n", ""},
      {"[Device]\nSerial=TVN 5\n", ""},
      {"[Device]\nSerial=\n", ""},
  };
  const QString folder = AddDrive('E', kCard);
  for (const Case& c : cases) {
    Write(folder + "/Scan/device.ini", c.content);
    EXPECT_EQ(ReadDeviceSerial("E:\\"), c.serial) << c.content;
    EXPECT_TRUE(HasCardSignature("E:\\"));  // the file's presence is what marks the card
  }
  QFile::remove(folder + "/Scan/device.ini");
  // Once device.ini is removed, the signature and the serial both go.
  EXPECT_FALSE(HasCardSignature("E:\\"));
  EXPECT_EQ(ReadDeviceSerial("E:\\"), QString());
}

TEST_F(CardDrivesTest, SerialFromSnTxt) {
  struct Case {
    QByteArray line;
    const char* serial;
  };
  // SN.txt counts only when its first line is exactly 19 characters long. The serial is that
  // line's first 13 characters, upper-cased and then trimmed, so the two leading spaces of the
  // third case leave 11.
  const Case cases[] = {
      {"TVN1000000012345678", "TVN1000000012"},    // 19 characters
      {"tvn1000000012abcdef\r\nmore", "TVN1000000012"},
      {"  tvn10000000xxxxxx", "TVN10000000"},      // trimmed after the cut
      {"TVN100000001234567", ""},                  // 18
      {"TVN10000000123456789", ""},                // 20
      {"\nTVN1000000012345678", ""},               // only the first line counts
  };
  for (const Case& c : cases) {
    const QString folder = base_.path() + "/sn";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Each case rebuilds the folder and maps S to it anew, so no SN.txt is left from the case
    // before.
    platform::SetDriveRoot('S', folder);
    Write(folder + "/SN.txt", c.line);
    CardDrives drives;
    SerialFileFound = false;
    EXPECT_EQ(drives.IdentifyCard("S:\\"), c.serial) << c.line.toStdString();
    // SerialFileFound is raised exactly when SN.txt yields a serial.
    EXPECT_EQ(bool(SerialFileFound), *c.serial != 0) << c.line.toStdString();
    EXPECT_EQ(drives.KnownSerials().size(), *c.serial ? 1 : 0);
    platform::RemoveDriveRoot('S');
  }
}

TEST_F(CardDrivesTest, DeviceSerialComesFirstAndBothAreKnown) {
  const QString folder = AddDrive('E', QString(kCard) + "sn TVN9999999999ABCDEF\n");
  CardDrives drives;
  // The device file's serial wins, yet the 13-character SN.txt serial is recorded too and raises
  // SerialFileFound.
  EXPECT_EQ(drives.IdentifyCard("E:\\"), "TVN100000001");
  EXPECT_EQ(drives.KnownSerials(), (SerialList{"TVN100000001", "TVN9999999999"}));
  EXPECT_TRUE(SerialFileFound);
}

TEST(FreeSpaceTest, Formats) {
  struct Case {
    qint64 bytes;
    const char* text;
  };
  // Each unit starts at 1024 of the one below and shows one decimal. 1048575 bytes is 1023.999 KB,
  // which rounds to "1024.0 KB", and GB is the largest unit, so 5000 GB stays in GB.
  const Case cases[] = {
      {0, "  (0.0 B)"},
      {1023, "  (1023.0 B)"},
      {1024, "  (1.0 KB)"},
      {1048575, "  (1024.0 KB)"},
      {1048576, "  (1.0 MB)"},
      {(qint64(1) << 30) - 1, "  (1024.0 MB)"},
      {qint64(1) << 30, "  (1.0 GB)"},
      {qint64(3) << 29, "  (1.5 GB)"},
      {qint64(5000) << 30, "  (5000.0 GB)"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFreeSpace(c.bytes), c.text) << c.bytes;
}

TEST(FreeSpaceTest, OfADrive) {
  const test_support::TempCard card;
  // A temporary card's free space varies, so only the form is checked: two spaces, then a number
  // with one decimal and a unit in parentheses.
  EXPECT_TRUE(QRegularExpression(R"(^  \(\d+\.\d (GB|MB|KB|B)\)$)")
                  .match(FreeSpaceText(card.Root()))
                  .hasMatch())
      << FreeSpaceText(card.Root()).toStdString();
  // A letter without a drive gives " -- " instead of a size.
  EXPECT_EQ(FreeSpaceText("Q:\\"), " -- ");
}

}  // namespace
