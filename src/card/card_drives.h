#pragma once
// Finding the card among the removable drives and identifying the tool on it.
#include <QString>

#include <atomic>
#include <memory>

#include "card/card_types.h"

namespace platform {
class DriveTable;
}

// Name of the tool's device file inside the card's Scan folder (format: DEVICE_FILE.md).
inline const QString kDeviceFileName = QStringLiteral("device.ini");

// Set when the last identification took its serial from SN.txt; cleared at every drive scan.
extern std::atomic<bool> SerialFileFound;

// Where an identification took the serial it answered from.
enum class SerialSource { None, DeviceFile, SnFile };

// R + "Scan\" + device file opens, and R + "Scan\Make" and R + "Scan\Language" can be searched.
bool HasCardSignature(const QString& root);
// The serial number in the device file, trimmed; empty when the file is missing, unreadable,
// or names no serial.
QString ReadDeviceSerial(const QString& root);
// The serial in SN.txt: the first 13 characters of a first line of exactly 19, upper-cased and
// trimmed; empty otherwise.
QString ReadSnSerial(const QString& root);

// The tool's serial on a card, read as IdentifyCard reads it (the device file first, SN.txt
// otherwise) but without touching anything: nothing is created, nothing remembered.
struct CardSerial {
  QString serial;         // empty for a blank card
  bool fromFile = false;  // taken from SN.txt
};
CardSerial PeekCardSerial(const QString& root);

// A card may take the tool's software when it is blank or carries that tool's serial.
bool CardFitsTool(const QString& cardSerial, const QString& toolSerial);

// "  (1.5 GB)" and the like, " -- " when the free space is unknown.
QString FreeSpaceText(const QString& root);
QString FormatFreeSpace(qint64 freeBytes);

// The drive list and the serials of this run, owned by the main window (or the command line).
class CardDrives {
 public:
  // table: nullptr uses the process-wide drive table.
  explicit CardDrives(std::shared_ptr<platform::DriveTable> table = nullptr);

  // The update page, or nullptr while it does not exist.
  void SetObserver(IDriveListObserver* observer) { observer_ = observer; }

  // Rebuilds the drive list from the removable drives C: to Z:, card drives first, and hands a
  // copy to the observer.
  void ScanDrives();
  // The tool's serial on the card at root ("E:\"), or empty. Adds it to the known serials;
  // prepares a blank card by creating its Scan folder; may set SerialFileFound (which also
  // tells of a readable SN.txt beside the device file that won; *source tells which one did).
  QString IdentifyCard(const QString& root, SerialSource* source = nullptr);

  const DriveList& Drives() const { return drives_; }
  const SerialList& KnownSerials() const { return serials_; }

 private:
  void AddSerial(const QString& serial);

  std::shared_ptr<platform::DriveTable> table_;
  IDriveListObserver* observer_ = nullptr;
  DriveList drives_;
  SerialList serials_;
};
