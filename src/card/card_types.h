#pragma once
// Plain data of the card shared by the pages, the catalogue, the job and the command line.
// Paths are Windows-form ("E:\Scan\Make\BMW"); see platform/paths.h.
#include <QString>
#include <QStringList>

#include <vector>

// Removable drive roots such as "E:\", drives carrying the card layout first.
using DriveList = QStringList;

// Serial numbers found during this run, no duplicates.
using SerialList = QStringList;

// One installed package; the system software is the record named "OS-SOFTWARE".
struct CardPackage {
  QString path;       // package folder, or "OS-SOFTWARE"
  QString name;       // last path component, "SAS_" in front for SAS packages
  QString link;       // first non-empty line of link.txt, or empty
  QString version;    // normalised version text
  QString languages;  // codes with a .cfg file, joined with "|", e.g. "EN|DE"

  bool operator==(const CardPackage&) const = default;
};
using PackageList = std::vector<CardPackage>;

// One saved diagnostic report found in a package's savefile folder.
struct BackupRecord {
  QString folder;        // the folder the file was found in
  QString parentFolder;  // that folder's parent
  QString fileName;

  bool operator==(const BackupRecord&) const = default;
};
using BackupList = std::vector<BackupRecord>;

struct CardInventory {
  PackageList packages;
  BackupList backups;
};

inline const QString kOperatingSoftware = QStringLiteral("OS-SOFTWARE");

// Receivers of the drive list (the update page) and of the inventory (the pages, the command
// line). Called on the thread that produced the list: the drive scan's thread for drive lists,
// the card-reading thread for inventories; windows post the copy on to their own thread.
class IDriveListObserver {
 public:
  virtual ~IDriveListObserver() = default;
  virtual void OnDriveList(const DriveList& drives) = 0;
};

class IInventoryObserver {
 public:
  virtual ~IInventoryObserver() = default;
  virtual void OnInventory(const PackageList& packages, const BackupList& backups) = 0;
};
