#pragma once
// Removable drives on Linux, standing in for the Windows drive letters.
//
// A removable drive is a mounted file system whose disk is removable media, sits on a USB or
// IEEE 1394 bus, or is an mmcblk/mspblk device (built-in SD readers report removable=0). Fixed,
// network, optical and RAM-backed file systems never count. The mount table comes from
// /proc/self/mountinfo and the disk facts from sysfs; no udev daemon is needed.
//
// Simulated cards: folders listed in "cards.cfg" in the program folder count as removable
// drives too (demo and tests). Format, an initialisation file:
//
//     ; letter = folder (absolute, or relative to the program folder)
//     [Cards]
//     E=/home/me/demo-card
//     H=cards/second
//
// A simulated card is present while its folder exists. Lines outside [Cards], keys that are not
// a single letter C..Z, and letters already held by a mounted drive are ignored.
//
// Every drive gets a letter that stays with it for the run and is registered with the path
// layer (SetDriveRoot), so "E:\Scan\..." reaches it. Mounted drives take the lowest free letter
// from D on; a removed drive gives up its registration but keeps its letter for when it returns.
#include <QChar>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Where the drive facts are read. Tests point these at a fake mount table and sysfs tree.
struct DriveSources {
  QString mountInfo = QStringLiteral("/proc/self/mountinfo");
  QString sysfsRoot = QStringLiteral("/sys");
  QString cardsFile;  // empty: ProgramFolder() + "/cards.cfg"
};

QString CardsFileName();  // "cards.cfg"

struct RemovableDrive {
  QChar letter;
  QString folder;   // native root folder of the drive
  QString source;   // device (/dev/sdb1), or "cards.cfg" for a simulated card
  bool simulated = false;

  bool operator==(const RemovableDrive& other) const = default;
};

// One line of /proc/self/mountinfo, octal escapes decoded.
struct MountEntry {
  QString majorMinor;  // "8:17"
  QString root;        // root of the mount within its file system ("/" for whole volumes)
  QString mountPoint;
  QString fsType;
  QString source;
};
std::vector<MountEntry> ParseMountInfo(const QByteArray& text);

// Whether the block device majorMinor (as in mountinfo) is a removable disk or a partition of
// one, judged from sysfsRoot. fsType rules out optical, network and RAM-backed file systems.
bool IsRemovableBlockDevice(const QString& sysfsRoot, const QString& majorMinor,
                            const QString& fsType);

// Simulated cards from a cards.cfg file: letter -> native folder (as written, made absolute
// against the file's folder). Missing file: empty.
std::map<QChar, QString> ReadSimulatedCards(const QString& cardsFile);

class DriveTable {
 public:
  explicit DriveTable(DriveSources sources = {});
  ~DriveTable();  // unregisters the drives it registered
  DriveTable(const DriveTable&) = delete;
  DriveTable& operator=(const DriveTable&) = delete;

  // Reads the mount table and cards.cfg again, gives new drives their letter, registers and
  // unregisters letters with the path layer. Returns the drives present, by letter.
  std::vector<RemovableDrive> Refresh();
  // The drives of the last Refresh.
  std::vector<RemovableDrive> Current() const;
  bool IsRemovable(QChar letter) const;

  const DriveSources& Sources() const { return sources_; }
  QString CardsFilePath() const;

 private:
  struct Candidate {
    QString identity;
    QString folder;
    QString source;
    bool simulated;
    QChar wanted;  // the letter asked for by cards.cfg, else null
  };
  std::vector<Candidate> ReadCandidates(std::vector<QChar>* configured) const;
  QChar LetterFor(const Candidate& candidate, const std::vector<QChar>& taken);

  DriveSources sources_;
  mutable std::mutex mutex_;
  std::map<QString, QChar> letters_;  // identity -> letter, kept for the run
  std::vector<RemovableDrive> current_;
};

// The process-wide table used by the drive scan and the watcher. SetDriveSources replaces it
// (tests, demo); holders of the old table keep it alive until they let go.
std::shared_ptr<DriveTable> Drives();
void SetDriveSources(const DriveSources& sources);

}  // namespace platform
