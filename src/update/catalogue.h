#pragma once
// The update catalogue: what the web service offers for the selected tool, minus what the card
// already holds, grouped into the rows of the update list. Lives in the update page object and
// is rebuilt on the GUI thread only; the update job reads it while it runs.
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "service/records.h"
#include "update/installed_list.h"
#include "update/update_entry.h"

class IUpdateList;
class ICatalogueView;

// The address of an entry's archive: the mirror base and its file path, encoded as a URL.
QString ArchiveAddress(const UpdateEntry& entry);

// The two service operations the catalogue uses. The default goes through CMySoap; tests and
// tools may put canned answers in its place.
class ICatalogueService {
 public:
  struct Answer {
    int msgCode = -1;  // -1 no usable answer, 0 failure, 1 success
    QString message;   // data text on success, the user text of the result otherwise
    QString code{};    // the service's result code when it did not succeed ("UPGRADE_EMPTY")
    QString trace{};   // what the service answered instead of a usable result, if it answered
  };
  virtual ~ICatalogueService() = default;
  virtual Answer ProductUpdateInfro(const QString& loginName, int serialId) = 0;
  virtual Answer PostBackServer(const QString& requestJson) = 0;
};
ICatalogueService& ServiceForCatalogue();

// Product selector data, one element per selector position, filled by the main window.
struct ProductSelectorData {
  std::vector<QString> models;              // model name per position
  std::vector<QString> serials;             // serial-number text per position
  std::map<QString, int> serialIds;         // serial text -> the service's serial id
  std::map<QString, int> changeSoftware;    // serial text -> non-zero while a change is allowed
};

class Catalogue {
 public:
  Catalogue(ICatalogueView& page, IUpdateList& list, ICatalogueService& service = ServiceForCatalogue());

  ProductSelectorData& Products() { return products_; }
  InstalledList& Installed() { return installed_; }  // the card's packages, as the page keeps them

  bool RefreshCatalogue(int selectorIndex, bool force, const QString& loginName);
  // Nothing is offered any more (the card went away, or is another tool's): the list and the
  // tables are emptied and the next refresh asks the service again.
  void Clear();
  UpdateEntry FindEntry(const QString& sdPath, const QString& version, const QString& language) const;
  bool IsInstalled(const QString& sdPath, const QString& version, const QString& language) const;
  QString BuildUpdateInfoText(int row) const;
  // The version chosen in a row's column 2 changed: recompute its languages and release.
  void OnVersionChosen(int row);
  // Download addresses of a row: one per language of column 3, for the version of column 2.
  QStringList RowAddresses(int row) const;
  // Sends the change-software request for the tool; tickedRows may become the first one alone.
  void RequestSoftwareChange(const QString& serialText, std::vector<int>& tickedRows);

  // Tables the update job reads.
  const std::vector<UpdateEntry>& Entries() const { return entries_; }
  const std::map<QString, QString>& FolderNames() const { return folderNames_; }
  QString RowFolder(int row) const;  // upper-cased card folder of a list row
  void RemoveRow(int row);           // the row left the list at the end of a job

  bool ClientUpdateListed() const { return clientUpdateListed_; }
  bool ConfirmBeforeUpdate() const { return confirmBeforeUpdate_; }
  bool Refreshed() const { return refreshed_; }
  int LastIndex() const { return lastIndex_; }
  bool SoftwareChanged() const { return softwareChanged_ != 0; }

  // Processing of one reply, in order: the items become entries, the entries become rows.
  void ProcessItems(const std::vector<UpgradeItem>& items);
  void BuildRows();

 private:
  static QString Key(const QString& sdPath, const QString& version, const QString& language);
  QString SelectedModel() const;
  QString SelectedSerial() const;
  void ChooseTickMode();

  ICatalogueView& page_;
  IUpdateList& list_;
  ICatalogueService& service_;
  ProductSelectorData products_;
  InstalledList installed_;

  std::vector<UpdateEntry> entries_;
  std::set<QString> cardFolders_;                 // upper-cased sd_path, ordinal order
  std::map<QString, UpdateEntry> entryIndex_;     // upper-cased sd_path + version + language
  std::map<QString, QString> rowNames_;           // row name -> card folder
  std::vector<std::pair<QString, QString>> rowOrder_;  // (name, folder), "OS-SOFTWARE" first
  QStringList rowFolders_;                        // card folder per list row
  std::map<QString, QString> folderNames_;        // sd_path -> folder, kept for the whole run
  bool clientUpdateListed_ = false;
  bool confirmBeforeUpdate_ = false;
  bool refreshed_ = false;
  int lastIndex_ = -1;
  std::atomic<int> softwareChanged_{0};
};

// "Update\Update.db" and the alias table are process-wide; see archive_sizes.h and
// make_aliases.h.
