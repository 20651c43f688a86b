// Removable drives from a fake mount table and sysfs tree, and simulated cards.
#include "platform/drives.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_drives.h"
#include "platform/paths.h"

namespace {

using drivetest::FakeDrives;

// majorMinor, root and mount point come from the third to fifth fields, file system type and
// source from the two fields after the '-' separator; lines that do not fit are skipped.
TEST(MountInfoTest, Parses) {
  const QByteArray text =
      "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
      "120 28 8:17 / /media/u/MY\\040CARD rw,nosuid shared:7 - vfat /dev/sdb1 rw\n"
      "121 28 8:33 / /media/u/NOOPT rw - exfat /dev/sdc1 rw\n"
      "garbage line\n"
      "\n";
  const std::vector<platform::MountEntry> entries = platform::ParseMountInfo(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].majorMinor, "98:0");
  EXPECT_EQ(entries[0].root, "/mnt1");
  EXPECT_EQ(entries[0].mountPoint, "/mnt2");
  EXPECT_EQ(entries[0].fsType, "ext3");
  EXPECT_EQ(entries[0].source, "/dev/root");
  // The octal escape \040 in the mount point is decoded to a space.
  EXPECT_EQ(entries[1].mountPoint, "/media/u/MY CARD");
  EXPECT_EQ(entries[1].fsType, "vfat");
  // The third line has no optional fields before '-', so the last fields are found from the
  // separator, not by position.
  EXPECT_EQ(entries[2].source, "/dev/sdc1");
}

// The running kernel's table has a root mount, so parsing real input must find '/'.
TEST(MountInfoTest, ReadsTheKernelTable) {
  QFile table("/proc/self/mountinfo");
  ASSERT_TRUE(table.open(QIODevice::ReadOnly));
  const std::vector<platform::MountEntry> entries = platform::ParseMountInfo(table.readAll());
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const platform::MountEntry& e) { return e.mountPoint == "/"; }));
}

TEST(RemovableDeviceTest, WhatCounts) {
  FakeDrives fake;
  using drivetest::kFirewireDisk, drivetest::kMmcHost, drivetest::kPciReader,
      drivetest::kSataDisk, drivetest::kUsbDisk, drivetest::kVirtual;
  fake.AddDisk(kUsbDisk, "sdb", "8:17", true);                 // USB disk, removable=0
  fake.AddDisk(kSataDisk, "sda", "8:1", true);                 // internal disk
  fake.AddDisk(kPciReader, "sdc", "8:33", true, "1");          // reader with removable media
  fake.AddDisk(kMmcHost, "mmcblk0", "179:1", true);            // built-in SD slot
  fake.AddDisk(kMmcHost, "mspblk0", "180:0", false);           // memory stick, no partition
  fake.AddDisk(kSataDisk, "sr0", "11:0", false, "1", "5");     // optical drive
  fake.AddDisk(kUsbDisk, "sdd", "8:48", false, "1", "5");      // USB optical drive
  fake.AddDisk(kFirewireDisk, "sde", "8:65", true);            // IEEE 1394 disk
  fake.AddDisk(kVirtual, "loop0", "7:0", false);
  fake.AddDisk(kVirtual, "zram0", "253:0", false);

  struct Case {
    const char* device;
    const char* fsType;
    bool removable;
  };
  // USB, the PCI reader with the removable flag, MMC and FireWire devices count, while SATA,
  // virtual and the SCSI type 5 optical devices do not. An optical, network or RAM file system
  // never counts, even on a USB disk. A device number with no sysfs link, or an empty one, does
  // not count either.
  const Case cases[] = {
      {"8:17", "vfat", true},    {"8:1", "ext4", false},     {"8:33", "exfat", true},
      {"179:1", "vfat", true},   {"180:0", "vfat", true},    {"11:0", "iso9660", false},
      {"11:0", "vfat", false},   {"8:48", "udf", false},     {"8:65", "ntfs", true},
      {"7:0", "vfat", false},    {"253:0", "ext4", false},   {"8:17", "iso9660", false},
      {"8:17", "nfs", false},    {"8:17", "tmpfs", false},   {"0:41", "tmpfs", false},
      {"9:9", "vfat", false},    {"", "vfat", false},
  };
  for (const Case& c : cases) {
    // The sysfs root is passed in, so the fake tree stands in for /sys and the device is found by
    // its major:minor link.
    EXPECT_EQ(platform::IsRemovableBlockDevice(fake.Sysfs(), c.device, c.fsType), c.removable)
        << c.device << " " << c.fsType;
  }
}

TEST(SimulatedCardsTest, ReadsTheCardsFile) {
  FakeDrives fake;
  fake.WriteCards(
      "; simulated cards\n"
      "[Other]\n"
      "F=/ignored\n"
      "[cards]\n"
      "e = /abs/card \n"
      "H=relative/card\n"
      "I=\"/quoted path\"\n"
      "B=/too/low\n"
      "EE=/not/a/letter\n"
      "J=\n");
  // Only the [cards] section counts, matched without case; letters are upper-cased and values
  // trimmed and unquoted. A relative path ends up under program, where cards.cfg lies, while B,
  // the two-letter EE and the empty J are dropped.
  const std::map<QChar, QString> cards = platform::ReadSimulatedCards(fake.CardsFile());
  const std::map<QChar, QString> expected = {
      {'E', "/abs/card"}, {'H', fake.Path("program/relative/card")}, {'I', "/quoted path"}};
  EXPECT_EQ(cards, expected);
  // A missing file gives no cards rather than an error.
  EXPECT_TRUE(platform::ReadSimulatedCards(fake.Path("missing.cfg")).empty());
}

TEST(DriveTableTest, MountedDrivesGetLettersThatStayForTheRun) {
  FakeDrives fake;
  fake.AddDisk(drivetest::kUsbDisk, "sdb", "8:17", true);
  fake.AddDisk(drivetest::kPciReader, "sdc", "8:33", true, "1");
  fake.AddDisk(drivetest::kMmcHost, "mmcblk0", "179:1", true);
  fake.AddDisk(drivetest::kSataDisk, "sda", "8:1", true);
  const QString a = fake.Folder("media/A"), b = fake.Folder("media/B"), c = fake.Folder("media/C");
  platform::DriveTable table(fake.Sources());

  fake.WriteMountTable({"8:17 " + a + " vfat /dev/sdb1", "8:1 " + fake.Folder("data") +
                        " ext4 /dev/sda1", "8:33 " + b + " vfat /dev/sdc1"});
  // The SATA mount 8:1 is skipped; the removable ones get letters from D up, A taking D and B
  // taking E.
  std::vector<platform::RemovableDrive> drives = table.Refresh();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0], (platform::RemovableDrive{'D', a, "/dev/sdb1", false}));
  EXPECT_EQ(drives[1], (platform::RemovableDrive{'E', b, "/dev/sdc1", false}));
  EXPECT_EQ(platform::DriveRoot('D'), a);
  // A drive-letter path with backslashes maps to the drive's folder, so E:\Scan becomes B's folder
  // plus /Scan.
  EXPECT_EQ(platform::NativePath("E:\\Scan"), b + "/Scan");
  EXPECT_TRUE(table.IsRemovable('D'));
  EXPECT_FALSE(table.IsRemovable('C'));

  // A is pulled: its letter is unregistered, B keeps E.
  fake.WriteMountTable({"8:33 " + b + " vfat /dev/sdc1"});
  drives = table.Refresh();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].letter, 'E');
  EXPECT_FALSE(platform::DriveRoot('D').has_value());
  // A letter with no drive gives an empty path.
  EXPECT_EQ(platform::NativePath("D:\\Scan"), QString());

  // A new card takes a letter never used in this run; A comes back to D.
  fake.WriteMountTable({"179:1 " + c + " vfat /dev/mmcblk0p1", "8:33 " + b + " vfat /dev/sdc1"});
  // Drives come back sorted by letter, not mount table order: C, listed first, is at index 1 with
  // F, since D stays reserved for A's volume.
  EXPECT_EQ(table.Refresh()[1], (platform::RemovableDrive{'F', c, "/dev/mmcblk0p1", false}));
  fake.WriteMountTable({"8:33 " + b + " vfat /dev/sdc1", "179:1 " + c + " vfat /dev/mmcblk0p1",
                        "8:17 " + a + " vfat /dev/sdb1"});
  drives = table.Refresh();
  ASSERT_EQ(drives.size(), 3u);
  // A was last in the mount table, but its remembered letter D sorts it first.
  EXPECT_EQ(drives[0].letter, 'D');
  EXPECT_EQ(drives[0].folder, a);
}

TEST(DriveTableTest, OneDriveForAVolumeMountedTwiceOrBound) {
  FakeDrives fake;
  fake.AddDisk(drivetest::kUsbDisk, "sdb", "8:17", true);
  const QString a = fake.Folder("media/A"), again = fake.Folder("media/again");
  // Two mounts of the same device 8:17 give one drive, at the first mount point.
  fake.WriteMountTable({"8:17 " + a + " vfat /dev/sdb1", "8:17 " + again + " vfat /dev/sdb1"});
  // A bind mount of a sub-folder of the card is not a drive of its own.
  QFile table(fake.MountInfo());
  ASSERT_TRUE(table.open(QIODevice::Append));
  // The root field /Scan marks this as a bind of a sub-folder rather than the volume's root.
  table.write("300 28 8:17 /Scan " + QFile::encodeName(fake.Folder("bound")) +
              " rw - vfat /dev/sdb1 rw\n");
  table.close();
  platform::DriveTable drives(fake.Sources());
  const std::vector<platform::RemovableDrive> found = drives.Refresh();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].folder, a);
}

TEST(DriveTableTest, SimulatedCardsKeepTheirLetters) {
  FakeDrives fake;
  fake.AddDisk(drivetest::kUsbDisk, "sdb", "8:17", true);
  fake.AddDisk(drivetest::kPciReader, "sdc", "8:33", true, "1");
  const QString card = fake.Folder("cards/one");
  fake.WriteCards("[Cards]\nD=" + QFile::encodeName(card) + "\nE=cards/absent\n");
  platform::DriveTable table(fake.Sources());

  std::vector<platform::RemovableDrive> drives = table.Refresh();
  ASSERT_EQ(drives.size(), 1u);  // the absent card's folder does not exist
  // A simulated card takes its listed letter, reports cards.cfg as its source and is flagged as
  // simulated.
  EXPECT_EQ(drives[0], (platform::RemovableDrive{'D', card, "cards.cfg", true}));

  // Mounted drives keep away from letters named in cards.cfg, inserted or not.
  fake.WriteMountTable({"8:17 " + fake.Folder("media/A") + " vfat /dev/sdb1"});
  drives = table.Refresh();
  ASSERT_EQ(drives.size(), 2u);
  // D is held by the card and E is reserved for the absent listed card, so the USB drive gets F.
  EXPECT_EQ(drives[1].letter, 'F');

  // The card asks for a letter a mounted drive holds now: the mounted drive keeps it.
  fake.WriteCards("[Cards]\nD=" + QFile::encodeName(card) + "\nF=" +
                  QFile::encodeName(fake.Folder("cards/two")) + "\n");
  drives = table.Refresh();
  ASSERT_EQ(drives.size(), 2u);
  // The mounted drive keeps F, so the card asking for F is left out and drives[1] is still the
  // real drive.
  EXPECT_FALSE(drives[1].simulated);

  // Once it is gone, the card gets the letter, and the drive another when it returns (E is
  // no longer named in cards.cfg).
  fake.WriteMountTable({});
  drives = table.Refresh();
  ASSERT_EQ(drives.size(), 2u);
  // With the drive gone, the card listed as F takes that letter.
  EXPECT_EQ(drives[1], (platform::RemovableDrive{'F', fake.Path("cards/two"), "cards.cfg", true}));
  fake.WriteMountTable({"8:17 " + fake.Path("media/A") + " vfat /dev/sdb1"});
  drives = table.Refresh();
  ASSERT_EQ(drives.size(), 3u);
  // The returning drive gets E and sorts between the cards on D and F.
  EXPECT_EQ(drives[1], (platform::RemovableDrive{'E', fake.Path("media/A"), "/dev/sdb1", false}));
}

TEST(DriveTableTest, ReplacingTheTableReleasesItsLetters) {
  FakeDrives fake;
  const QString card = fake.Folder("cards/one");
  fake.WriteCards("[Cards]\nK=" + QFile::encodeName(card) + "\n");
  // SetDriveSources replaces the process-wide table that Drives() and DriveRoot use.
  platform::SetDriveSources(fake.Sources());
  EXPECT_TRUE(platform::Drives()->Refresh().size() == 1);
  EXPECT_EQ(platform::DriveRoot('K'), card);
  // Replacing the table again with empty sources must make the old table's letters vanish from
  // DriveRoot.
  platform::SetDriveSources({});
  EXPECT_FALSE(platform::DriveRoot('K').has_value());
}

}  // namespace
