#pragma once
// The installed-software page: the card's packages, with deletion of the ticked ones. Deleting
// runs on a worker thread that empties the packages' folders file by file (the related packages
// named by the make aliases and friend.txt go with them) and reports with message 0x0968; when
// it ends the page says so, or names the packages whose files stayed on the card, and the main
// window reads the card again.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ui/main_context.h"
#include "update/package_deletion.h"

class CListCtrlEx;
class CListCtrlCells;
class ClrButton;
class CGradientProgressCtrl;

class CInstalledDlg : public QWidget {
  Q_OBJECT
 public:
  // Dialog control ids.
  static constexpr int kListId = 1104;
  static constexpr int kDeleteId = 1105;
  static constexpr int kProgressId = 1119;

  CInstalledDlg(MainContext& context, QWidget* parent);
  ~CInstalledDlg() override;  // waits for a running deletion

  // The card's inventory after a read: the list is rebuilt from it. While a deletion runs the
  // inventory is kept and shown once the deletion has ended.
  virtual void SetPackages(const PackageList& packages);
  // One row more or less, while the update job installs (through the update page).
  // folderPath is a package folder ("E:\Scan\Make\BENZ") or "OS-SOFTWARE".
  virtual void AddInstalledPackage(const QString& folderPath, const QString& version);
  // Deletes the row whose name column equals name (exactly) and its record.
  virtual void RemoveInstalledPackage(const QString& folderPath, const QString& name);

  // The card root ("E:\") chosen on the update page: the operating software's languages are
  // read from its Scan folder, and the card is read there again after a deletion. Empty: the
  // card went away, and the list is emptied and deleting is off.
  void SetCardRoot(const QString& root);
  QString CardRoot() const { return cardRoot_; }
  // Deleting is not offered while an update run writes to the card.
  void SetUpdateRunning(bool running);

  // Button 1105: deletes the ticked packages and their related ones.
  void DeleteTicked();
  bool IsDeleting() const { return deleting_; }

  CListCtrlEx* List() const { return list_; }
  ClrButton* DeleteButton() const { return delete_; }
  CGradientProgressCtrl* Progress() const { return progress_; }
  const std::vector<InstalledRecord>& Records() const { return records_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  MainContext& context_;

 private:
  void Layout();
  void AppendRecord(const InstalledRecord& record);
  void OnDeleteProgress(qintptr value);
  void FinishDeletion();
  void UpdateDeleteButton();

  CListCtrlEx* list_ = nullptr;
  ClrButton* delete_ = nullptr;
  CGradientProgressCtrl* progress_ = nullptr;
  std::unique_ptr<CListCtrlCells> cells_;

  std::vector<InstalledRecord> records_;  // in list order
  std::map<QString, QString> aliases_;    // car_ini.txt, loaded at the first deletion
  QString cardRoot_;
  bool updateRunning_ = false;

  // The deletion: the lists are written before the worker starts and not touched again until
  // its done message.
  bool deleting_ = false;
  std::vector<QString> deleteFolders_;
  std::vector<int> deleteRows_;
  QStringList deleteNames_;
  DeletionResult deleteResult_;  // written by the worker, read after it is joined
  std::optional<PackageList> pendingPackages_;
  int position_ = 0;
  std::thread worker_;
};
