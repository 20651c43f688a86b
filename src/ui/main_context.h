#pragma once
// What the main window shares with its pages. The main window owns one MainContext and hands
// every page a reference; the lists are written on the GUI thread only (the card-reading
// thread's result is handed over there first), so pages read them without a lock.
#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "card/card_types.h"
#include "service/records.h"

class CInstalledDlg;

// What a page may ask of the main window. CDovalinkDlg implements it; page tests may put a
// small fake in its place.
class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  // Starts the card-reading thread on the card at root ("E:\"): reads the inventory and, on
  // the GUI thread, stores it in the context and hands it to the pages (SetPackages,
  // SetBackups). A read already running is finished first.
  virtual void ReadCard(const QString& root) = 0;
  // The user picked the card at root: identifies it (its serial joins the known serials; a
  // blank card gets its Scan folder) and answers its serial, or empty.
  virtual QString IdentifyCard(const QString& root) = 0;
  // The numeric product id of a product (model) name of the account's tools, as the feedback
  // page sends it with SoftwareInfo; nullopt when the name is not one of them.
  virtual std::optional<int> ProductIdOf(const QString& productName) const = 0;
  // The installed page, for the update page's installation messages (0x0868, 0x0869).
  virtual CInstalledDlg* InstalledPage() = 0;
  // The service accepted a change of a tool's vehicle software: the tool's product entry
  // carries the make from now on.
  virtual void ProductSoftwareChanged(const QString& serialText, const QString& make) = 0;
};

struct MainContext {
  bool signedIn = false;
  QString accountName;          // display name from the login reply
  QByteArray accountNameUtf8;   // its raw UTF-8 bytes: the user name sent to the service
  QString loginName;            // the name typed at sign-in (the display name if unknown)
  QString accountPassword;      // the password typed at sign-in
  std::vector<ProductRecord> products;      // AccountProducts, in reply order
  std::map<QString, int> productIds;        // product name -> numeric product id
  std::map<QString, int> changeSoftware;    // serial text -> non-zero while a change is allowed
  DriveList drives;             // removable drives, cards first
  SerialList knownSerials;      // serials found on cards in this run
  PackageList packages;         // the card's inventory
  BackupList backups;           // the card's saved reports
  IMainWindow* main = nullptr;  // the main window (never null while pages live)
};
