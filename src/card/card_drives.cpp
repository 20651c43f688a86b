/*
 * Finds the card among the removable drives and reads the tool's serial from it. ScanDrives walks
 * the letters C to Z of the drive table, puts roots that pass HasCardSignature in front, and hands
 * the list to the observer. IdentifyCard takes the serial from the device file under Scan, falling
 * back to SN.txt, and records it in serials_; on a blank card it may create the Scan folder.
 * PeekCardSerial reads the same two sources but creates and records nothing. SerialFileFound is
 * state shared by the whole process: ScanDrives clears it and IdentifyCard sets it.
 */
#include "card/card_drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "card/card_files.h"
#include "platform/drives.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

std::atomic<bool> SerialFileFound{false};

namespace {

constexpr int kSnLineLength = 19;
constexpr int kSnSerialLength = 13;
// Device serials longer than this are refused outright rather than cut short.
constexpr int kMaxDeviceSerial = 64;

// ScanPath("E:\", "Make") gives "E:\Scan\Make"; JoinPath adds no second separator after the drive
// root.
QString ScanPath(const QString& root, const QString& name) {
  return card::JoinPath(card::JoinPath(root, QStringLiteral("Scan")), name);
}

bool IsReadableFile(const QString& windowsPath) {
  const QString native = platform::NativePath(windowsPath);
  // A path that has no native form counts as unreadable without touching the file system.
  if (native.isEmpty()) return false;
  QFile file(native);
  return file.open(QIODevice::ReadOnly);
}

// On the tool's file system a search of folder\*.* finds at least "." whenever the folder
// exists, so the search succeeds exactly when the folder can be listed.
bool CanSearch(const QString& windowsFolder) {
  const QString native = platform::NativePath(windowsFolder);
  card::FolderListing entries;
  return card::ListFolder(native, &entries);
}

}  // namespace

bool HasCardSignature(const QString& root) {
  return IsReadableFile(ScanPath(root, kDeviceFileName)) &&
         CanSearch(ScanPath(root, QStringLiteral("Make"))) &&
         CanSearch(ScanPath(root, QStringLiteral("Language")));
}

QString ReadDeviceSerial(const QString& root) {
  const QString file = ScanPath(root, kDeviceFileName);
  const QString native = platform::NativePath(file);
  // An empty device file is refused before the profile lookup, so it reads the same as a missing
  // one.
  if (native.isEmpty() || QFileInfo(native).size() == 0) return {};
  const QString serial =
      platform::GetPrivateProfileString(QStringLiteral("Device"), QStringLiteral("Serial"), {},
                                        file)
          .trimmed();
  if (serial.size() > kMaxDeviceSerial) return {};
  for (QChar c : serial) {
    if (c.unicode() < 0x21 || c.unicode() > 0x7E) return {};  // printable ASCII, no blanks
  }
  return serial;
}

QString ReadSnSerial(const QString& root) {
  bool opened = false;
  const QString line =
      card::ReadFirstLine(platform::NativePath(card::JoinPath(root, QStringLiteral("SN.txt"))),
                          &opened);
  // A first line of exactly 19 characters gives its first 13, upper-cased; a file that will not
  // open or a line of any other length gives empty.
  if (!opened || line.size() != kSnLineLength) return QString();
  return line.left(kSnSerialLength).toUpper().trimmed();
}

CardSerial PeekCardSerial(const QString& root) {
  // The device file wins; SN.txt is read only when it gives nothing, and fromFile is set only when
  // SN.txt yields a non-empty serial.
  if (const QString device = ReadDeviceSerial(root); !device.isEmpty()) return {device, false};
  const QString file = ReadSnSerial(root);
  return {file, !file.isEmpty()};
}

bool CardFitsTool(const QString& cardSerial, const QString& toolSerial) {
  // An empty or all-blank card serial fits any tool; otherwise " abc1 " fits "ABC1", because both
  // sides are trimmed and compared without regard to case.
  return cardSerial.trimmed().isEmpty() ||
         cardSerial.trimmed().compare(toolSerial.trimmed(), Qt::CaseInsensitive) == 0;
}

QString FormatFreeSpace(qint64 freeBytes) {
  const double bytes = static_cast<double>(freeBytes);
  // Thresholds are powers of two: 1610612736 bytes gives "  (1.5 GB)", 1048576 gives "  (1.0 MB)",
  // 1024 gives "  (1.0 KB)" and 1023 gives "  (1023.0 B)".
  if (freeBytes >= (qint64(1) << 30)) return QString::asprintf("  (%.1f GB)", bytes / (1 << 30));
  if (freeBytes > 1048575) return QString::asprintf("  (%.1f MB)", bytes / (1 << 20));
  if (freeBytes > 1023) return QString::asprintf("  (%.1f KB)", bytes / (1 << 10));
  return QString::asprintf("  (%.1f B)", bytes);
}

QString FreeSpaceText(const QString& root) {
  static const QString kUnknown = QStringLiteral(" -- ");
  const QString native = platform::NativePath(root);
  // A root that is not an existing folder is reported as unknown before QStorageInfo is asked.
  if (native.isEmpty() || !QFileInfo(native).isDir()) return kUnknown;
  const QStorageInfo storage(native);
  if (!storage.isValid() || !storage.isReady()) return kUnknown;
  const qint64 free = storage.bytesFree();  // all free bytes of the volume
  return free < 0 ? kUnknown : FormatFreeSpace(free);
}

CardDrives::CardDrives(std::shared_ptr<platform::DriveTable> table) : table_(std::move(table)) {}

void CardDrives::ScanDrives() {
  drives_.clear();
  SerialFileFound = false;
  const std::shared_ptr<platform::DriveTable> table = table_ ? table_ : platform::Drives();
  // Refresh runs on every scan so that drives inserted or removed since the last scan show up.
  table->Refresh();
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (!table->IsRemovable(QChar(letter))) continue;
    const QString root = QString::asprintf("%c:\\", letter);
    if (HasCardSignature(root)) {
      // Card drives end up in front in reverse letter order: cards on E: and G: with a plain F:
      // give G:, E:, F:.
      drives_.prepend(root);
    } else {
      drives_.append(root);
    }
  }
  if (observer_) observer_->OnDriveList(drives_);
}

void CardDrives::AddSerial(const QString& serial) {
  // Empty serials and repeats are dropped, so serials_ keeps the order in which serials were first
  // seen.
  if (!serial.isEmpty() && !serials_.contains(serial)) serials_.append(serial);
}

QString CardDrives::IdentifyCard(const QString& root, SerialSource* source) {
  const QString deviceSerial = ReadDeviceSerial(root);
  AddSerial(deviceSerial);

  if (!IsReadableFile(ScanPath(root, kDeviceFileName))) {
    // A blank card: prepare it for the tool's system software.
    const QString scan = card::JoinPath(root, QStringLiteral("Scan"));
    const QString native = platform::NativePath(scan);
    // Scan is created only when it cannot be listed and the folder above it exists, so a root that
    // has gone away is not written to.
    if (!native.isEmpty() && !CanSearch(scan) && QFileInfo(native).dir().exists()) {
      QDir().mkdir(native);
    }
  }

  const QString fileSerial = ReadSnSerial(root);
  if (!fileSerial.isEmpty()) {
    AddSerial(fileSerial);
    // Set whenever SN.txt holds a serial, even when the device serial is the one returned.
    SerialFileFound = true;
  }
  if (source) {
    *source = !deviceSerial.isEmpty() ? SerialSource::DeviceFile
              : !fileSerial.isEmpty() ? SerialSource::SnFile
                                      : SerialSource::None;
  }
  // The device serial takes precedence, the same order PeekCardSerial uses.
  return deviceSerial.isEmpty() ? fileSerial : deviceSerial;
}
