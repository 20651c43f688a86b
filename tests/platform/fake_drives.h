#pragma once
// A fake sysfs tree and mount table in a temporary folder, for the drive tests.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/drives.h"

namespace drivetest {

// Typical sysfs device paths of disks on different buses.
inline const char* const kUsbDisk =
    "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block";
inline const char* const kSataDisk =
    "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block";
inline const char* const kPciReader =
    "devices/pci0000:00/0000:00:1c.0/0000:02:00.0/rts5227/host3/target3:0:0/3:0:0:0/block";
inline const char* const kMmcHost = "devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:0001/block";
inline const char* const kFirewireDisk =
    "devices/pci0000:00/0000:00:1c.2/0000:04:00.0/fw1/fw1.0/host7/target7:0:0/7:0:0:0/block";
inline const char* const kVirtual = "devices/virtual/block";

class FakeDrives {
 public:
  // The folder name starts with "usb": only what lies below the sysfs root may count.
  FakeDrives() : dir_(QDir::tempPath() + "/usb-fake-XXXXXX") {
    EXPECT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("sys/dev/block");
    QDir(dir_.path()).mkpath("program");
    WriteMountTable({});
  }

  QString Path(const QString& relative = QString()) const {
    return relative.isEmpty() ? dir_.path() : dir_.path() + '/' + relative;
  }
  QString Sysfs() const { return Path("sys"); }
  QString MountInfo() const { return Path("mountinfo"); }
  QString CardsFile() const { return Path("program/cards.cfg"); }
  platform::DriveSources Sources() const { return {MountInfo(), Sysfs(), CardsFile()}; }

  // A disk below busPath; with partition, its partition is what majorMinor names.
  void AddDisk(const QString& busPath, const QString& disk, const QString& majorMinor,
               bool partition, const char* removable = "0", const char* scsiType = nullptr) {
    const QString diskDir = Sysfs() + '/' + busPath + '/' + disk;
    ASSERT_TRUE(QDir().mkpath(diskDir + "/device"));
    Write(diskDir + "/removable", QByteArray(removable) + "\n");
    if (scsiType) Write(diskDir + "/device/type", QByteArray(scsiType) + "\n");
    QString target = busPath + '/' + disk;
    if (partition) {
      const QString part = disk + (disk[disk.size() - 1].isDigit() ? "p1" : "1");
      ASSERT_TRUE(QDir().mkpath(diskDir + '/' + part));
      Write(diskDir + '/' + part + "/partition", "1\n");
      target += '/' + part;
    }
    const QString link = Sysfs() + "/dev/block/" + majorMinor;
    ASSERT_EQ(::symlink(QFile::encodeName("../../" + target).constData(),
                        QFile::encodeName(link).constData()),
              0);
  }

  // Mount table lines "major:minor mount-point fstype source"; replaced atomically, as the
  // kernel's table changes all at once.
  void WriteMountTable(const QStringList& mounts) {
    QByteArray text =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n";
    int id = 100;
    for (const QString& mount : mounts) {
      const QStringList f = mount.split(' ');
      text += QByteArray::number(id++) + " 28 " + f[0].toUtf8() + " / " + f[1].toUtf8() +
              " rw,nosuid shared:7 - " + f[2].toUtf8() + ' ' + f[3].toUtf8() + " rw\n";
    }
    QSaveFile file(MountInfo());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    ASSERT_TRUE(file.commit());
  }

  // A folder to mount or to list as a simulated card.
  QString Folder(const QString& name) const {
    QDir().mkpath(Path(name));
    return Path(name);
  }

  static void Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }
  void WriteCards(const QByteArray& content) const {
    QDir().mkpath(Path("program"));
    QSaveFile file(CardsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    ASSERT_TRUE(file.commit());
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace drivetest
