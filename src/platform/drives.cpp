/*
 * Finds the removable drives and gives each a drive letter. ParseMountInfo splits the mount table,
 * IsRemovableBlockDevice judges each mounted device from sysfs, and ReadSimulatedCards reads the
 * folders listed in the cards file. DriveTable::Refresh joins both through ReadCandidates and
 * binds letters to drive identities in letters_ for the table's life. It then updates the path
 * layer with SetDriveRoot and RemoveDriveRoot and keeps the result in current_; Refresh, Current
 * and IsRemovable all take mutex_. Drives() creates the shared table on first use, and
 * SetDriveSources swaps in a new one.
 */
#include "platform/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <set>

#include "platform/paths.h"
#include "platform/platform_log.h"
#include "platform/program_folder.h"

namespace platform {

namespace {

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
QString DecodeMountField(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (int i = 0; i < field.size(); ++i) {
    // An escape is a backslash with three octal digits, so "/media/My\040Disk" decodes to
    // "/media/My Disk". A backslash without three octal digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const QByteArray digits = field.mid(i + 1, 3);
      bool ok = digits.size() == 3;
      for (char c : digits) ok = ok && c >= '0' && c <= '7';
      if (ok) {
        out.append(static_cast<char>(digits.toInt(nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QFile::decodeName(out);
}

QString ReadSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reads at most 256 bytes, and trimming drops the trailing newline of sysfs files. A missing
  // file gives an empty string, which matches none of the values it is compared against.
  return QString::fromLatin1(file.read(256)).trimmed();
}

bool IsExcludedFileSystem(const QString& fsType) {
  // Optical, network and RAM-backed file systems never count, whatever the disk says.
  static const QStringList kExcluded = {
      "iso9660", "udf",  "tmpfs", "ramfs", "devtmpfs", "nfs",   "nfs4",      "cifs",
      "smb3",    "smbfs", "ncpfs", "9p",   "afs",      "ceph",  "glusterfs", "sshfs",
      "fuse.sshfs", "davfs", "fuse.davfs2", "fuse.rclone"};
  return kExcluded.contains(fsType, Qt::CaseInsensitive);
}

bool IsBusComponent(const QString& component) {
  if (component.startsWith(QLatin1String("usb"))) return true;  // usb1, usb2: host roots
  if (component.contains(QLatin1String("ieee1394")) ||
      component.contains(QLatin1String("firewire")))
    return true;
  // Counts only when "fw" is followed by digits and dots alone: "fw0" and "fw0.0" pass, while "fw"
  // and "fwx" do not.
  if (component.size() > 2 && component.startsWith(QLatin1String("fw"))) {
    for (int i = 2; i < component.size(); ++i) {
      if (!component[i].isDigit() && component[i] != '.') return false;
    }
    return true;  // fw0, fw0.0: firewire-core nodes
  }
  return false;
}

// For FUSE file systems on a block device (exfat-fuse, ntfs-3g as "fuse"), mountinfo gives an
// anonymous device number; the source names the real device.
QString BlockDeviceOfSource(const QString& source) {
  if (!source.startsWith(QLatin1String("/dev/"))) return {};
  struct stat st {};
  if (::stat(QFile::encodeName(source).constData(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  // Gives the "major:minor" form that mountinfo uses, such as "8:17", so it can stand in for the
  // anonymous number in the sysfs lookup.
  return QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
}

}  // namespace

QString CardsFileName() { return QStringLiteral("cards.cfg"); }

std::vector<MountEntry> ParseMountInfo(const QByteArray& text) {
  std::vector<MountEntry> entries;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const int dash = fields.indexOf("-");
    // The optional fields vary in number, so the separator is searched for: it needs six fixed
    // fields before it and type and source after it. In "1 0 8:17 / /media/u rw - vfat /dev/sdb1
    // rw" the dash is at 6, giving type vfat and source /dev/sdb1.
    if (dash < 6 || dash + 2 >= fields.size()) continue;
    MountEntry entry;
    entry.majorMinor = QString::fromLatin1(fields[2]);
    entry.root = DecodeMountField(fields[3]);
    entry.mountPoint = DecodeMountField(fields[4]);
    entry.fsType = DecodeMountField(fields[dash + 1]);
    entry.source = DecodeMountField(fields[dash + 2]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool IsRemovableBlockDevice(const QString& sysfsRoot, const QString& majorMinor,
                            const QString& fsType) {
  if (IsExcludedFileSystem(fsType)) return false;
  // Major number 0 marks a device with no block device behind it, so sysfs holds nothing to judge.
  if (majorMinor.isEmpty() || majorMinor.startsWith(QLatin1String("0:"))) return false;
  const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
  // Resolving the /dev/block link gives the device's real folder, whose path the bus test below
  // reads. An empty result means this sysfs tree does not know the device.
  const QString device =
      QFileInfo(sysfsRoot + QStringLiteral("/dev/block/") + majorMinor).canonicalFilePath();
  if (root.isEmpty() || device.isEmpty()) return false;

  // A partition's facts live on its disk, one folder up.
  QString disk = device;
  if (QFileInfo::exists(device + QStringLiteral("/partition"))) {
    // For a partition at .../block/sdb/sdb1, the disk is .../block/sdb.
    disk = QFileInfo(device).path();
  }
  const QString name = QFileInfo(disk).fileName();
  static const QStringList kNeverRemovable = {"sr", "ram", "zram", "loop", "nbd"};
  for (const QString& prefix : kNeverRemovable) {
    if (name.startsWith(prefix)) return false;
  }
  if (ReadSmallFile(disk + QStringLiteral("/device/type")) == QLatin1String("5")) {
    return false;  // SCSI CD-ROM
  }
  if (name.startsWith(QLatin1String("mmcblk")) || name.startsWith(QLatin1String("mspblk"))) {
    return true;
  }
  if (ReadSmallFile(disk + QStringLiteral("/removable")) == QLatin1String("1")) return true;

  // Only the part below the sysfs root is split, so the root's own folders cannot match a bus
  // name. A disk under .../usb1/1-1/... counts through "usb1".
  const QString relative = disk.startsWith(root + '/') ? disk.mid(root.size() + 1) : disk;
  const QStringList components = relative.split('/', Qt::SkipEmptyParts);
  return std::any_of(components.begin(), components.end(), IsBusComponent);
}

std::map<QChar, QString> ReadSimulatedCards(const QString& cardsFile) {
  std::map<QChar, QString> cards;
  QFile file(cardsFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return cards;
  const QDir base = QFileInfo(cardsFile).absoluteDir();
  bool inCards = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[')) {
      const int end = line.indexOf(']');
      // A header such as "[ cards ]" opens the section whatever its case or inner spaces. Any
      // other header closes it.
      inCards = end > 0 &&
                line.mid(1, end - 1).trimmed().compare(QLatin1String("Cards"),
                                                        Qt::CaseInsensitive) == 0;
      continue;
    }
    const int eq = line.indexOf('=');
    if (!inCards || eq < 0) continue;
    // Keys are upper-cased, so "e=" and "E=" name the same letter, and a later line for a letter
    // replaces an earlier one.
    const QString key = line.left(eq).trimmed().toUpper();
    QString value = line.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
      value = value.mid(1, value.size() - 2);
    }
    if (key.size() != 1 || key[0] < 'C' || key[0] > 'Z' || value.isEmpty()) continue;
    // A relative folder is resolved against the cards file's own folder: "H=cards/second" beside
    // /opt/app/cards.cfg gives /opt/app/cards/second.
    cards[key[0]] = QDir::cleanPath(base.absoluteFilePath(value));
  }
  return cards;
}

DriveTable::DriveTable(DriveSources sources) : sources_(std::move(sources)) {}

DriveTable::~DriveTable() {
  for (const RemovableDrive& drive : current_) {
    // Only registrations still pointing at this table's folder are removed, so a letter pointed
    // elsewhere since is left alone.
    if (DriveRoot(drive.letter) == drive.folder) RemoveDriveRoot(drive.letter);
  }
}

QString DriveTable::CardsFilePath() const {
  if (!sources_.cardsFile.isEmpty()) return sources_.cardsFile;
  const QString program = ProgramFolder();
  return program.isEmpty() ? CardsFileName() : program + '/' + CardsFileName();
}

std::vector<DriveTable::Candidate> DriveTable::ReadCandidates(
    std::vector<QChar>* configured) const {
  std::vector<Candidate> candidates;

  for (const auto& [letter, folder] : ReadSimulatedCards(CardsFilePath())) {
    // Every listed letter is reported, present or not, so Refresh can keep it away from mounted
    // drives.
    configured->push_back(letter);
    if (!QFileInfo(folder).isDir()) continue;  // card not inserted
    // letters_ is keyed by this identity, so a card keeps its letter across removals.
    candidates.push_back({QStringLiteral("card:") + folder, folder, CardsFileName(), true, letter});
  }

  QFile table(sources_.mountInfo);
  if (!table.open(QIODevice::ReadOnly)) return candidates;
  std::vector<MountEntry> mounts = ParseMountInfo(table.readAll());
  // A later mount on the same point hides the earlier one.
  std::set<QString> seenPoints;
  std::vector<MountEntry> visible;
  // Walking backwards keeps the last mount of each point, and the reverse restores table order. If
  // /media/x is mounted twice, only the second entry stays.
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
    if (seenPoints.insert(it->mountPoint).second) visible.push_back(*it);
  }
  std::reverse(visible.begin(), visible.end());

  std::set<QString> seenDevices;
  for (const MountEntry& mount : visible) {
    if (mount.root != QLatin1String("/")) continue;  // a bind mount of a sub-folder
    QString device = mount.majorMinor;
    // FUSE mounts show major 0. When the source is a real block device, its number is used
    // instead, so the sysfs tests can run.
    if (device.startsWith(QLatin1String("0:")) && mount.fsType.startsWith(QLatin1String("fuse"))) {
      const QString real = BlockDeviceOfSource(mount.source);
      if (!real.isEmpty()) device = real;
    }
    if (!IsRemovableBlockDevice(sources_.sysfsRoot, device, mount.fsType)) continue;
    // The first visible mount of a volume wins, so one volume never gets two letters.
    if (!seenDevices.insert(device).second) continue;  // same volume mounted twice
    candidates.push_back({QStringLiteral("mount:") + mount.mountPoint, mount.mountPoint,
                          mount.source, false, QChar()});
  }
  return candidates;
}

QChar DriveTable::LetterFor(const Candidate& candidate, const std::vector<QChar>& taken) {
  const auto known = letters_.find(candidate.identity);
  if (known != letters_.end()) return known->second;
  auto bound = [this](QChar letter) {
    return std::any_of(letters_.begin(), letters_.end(),
                       [letter](const auto& entry) { return entry.second == letter; });
  };
  auto isTaken = [&taken](QChar letter) {
    return std::find(taken.begin(), taken.end(), letter) != taken.end();
  };
  // A letter never used in this run first; then one whose drive has gone.
  for (char c = 'D'; c <= 'Z'; ++c) {
    if (!isTaken(QChar(c)) && !bound(QChar(c))) return QChar(c);
  }
  for (char c = 'D'; c <= 'Z'; ++c) {
    if (!isTaken(QChar(c))) {
      for (auto it = letters_.begin(); it != letters_.end();) {
        it = it->second == QChar(c) ? letters_.erase(it) : std::next(it);
      }
      return QChar(c);
    }
  }
  return QChar();
}

std::vector<RemovableDrive> DriveTable::Refresh() {
  // One refresh at a time (scan and watcher), so an older reading never lands last.
  std::lock_guard<std::mutex> lock(mutex_);
  // Letters named in cards.cfg are kept away from new mounted drives, inserted or not.
  std::vector<QChar> taken;
  const std::vector<Candidate> candidates = ReadCandidates(&taken);

  std::map<QChar, RemovableDrive> next;

  // Mounted drives that already have a letter keep it.
  for (const Candidate& c : candidates) {
    const auto known = letters_.find(c.identity);
    if (c.simulated || known == letters_.end()) continue;
    next[known->second] = {known->second, c.folder, c.source, false};
  }
  // Simulated cards take the letter they ask for, unless a mounted drive holds it now.
  for (const Candidate& c : candidates) {
    if (!c.simulated) continue;
    if (next.count(c.wanted)) {
      PlatformLog(QStringLiteral("cards.cfg: letter %1 is held by a mounted drive").arg(c.wanted));
      continue;
    }
    // The card claims its letter outright. Any other identity bound to it, such as an absent
    // mounted drive, loses the binding and gets a new letter when it returns.
    for (auto it = letters_.begin(); it != letters_.end();) {
      it = (it->second == c.wanted && it->first != c.identity) ? letters_.erase(it)
                                                               : std::next(it);
    }
    letters_[c.identity] = c.wanted;
    next[c.wanted] = {c.wanted, c.folder, c.source, true};
  }
  // New mounted drives.
  for (const Candidate& c : candidates) {
    // Drives placed in the first pass already have an identity entry and are skipped. Before each
    // pick, taken grows by every letter placed so far.
    if (c.simulated || letters_.count(c.identity)) continue;
    for (const auto& entry : next) taken.push_back(entry.first);
    const QChar letter = LetterFor(c, taken);
    if (letter.isNull()) continue;  // all letters in use
    letters_[c.identity] = letter;
    next[letter] = {letter, c.folder, c.source, false};
  }

  std::vector<RemovableDrive> drives;
  // next is keyed by letter, so drives come out sorted by letter.
  for (const auto& entry : next) drives.push_back(entry.second);

  // Tell the path layer; leave alone letters someone else has pointed elsewhere.
  for (const RemovableDrive& old : current_) {
    const auto now = next.find(old.letter);
    // A letter is unregistered when its drive is gone or now has another folder, but only while
    // the path layer still points it at the old folder.
    if ((now == next.end() || now->second.folder != old.folder) &&
        DriveRoot(old.letter) == old.folder) {
      RemoveDriveRoot(old.letter);
    }
  }
  for (const RemovableDrive& drive : drives) {
    if (DriveRoot(drive.letter) != drive.folder) SetDriveRoot(drive.letter, drive.folder);
  }
  current_ = drives;
  return drives;
}

std::vector<RemovableDrive> DriveTable::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

bool DriveTable::IsRemovable(QChar letter) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(current_.begin(), current_.end(),
                     [letter](const RemovableDrive& d) { return d.letter == letter; });
}

namespace {
std::mutex g_tableMutex;
std::shared_ptr<DriveTable> g_table;
}  // namespace

std::shared_ptr<DriveTable> Drives() {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  if (!g_table) g_table = std::make_shared<DriveTable>();
  return g_table;
}

void SetDriveSources(const DriveSources& sources) {
  std::shared_ptr<DriveTable> old;
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    old = std::move(g_table);
    // Holders of the old table from Drives() keep using it; only later calls see the new one.
    g_table = std::make_shared<DriveTable>(sources);
  }
  // old is released here, outside the lock; its letters go when the last holder lets go.
}

}  // namespace platform
