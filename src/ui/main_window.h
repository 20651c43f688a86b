#pragma once
// The main window after sign-in: 950 x 700, its own title bar and tab strip, the pages. One
// second after it opens it scans the drives, starts watching for drives coming and going,
// loads the account's tools, identifies a single card and creates the pages.
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "card/card_drives.h"
#include "platform/drive_watcher.h"
#include "ui/main_context.h"
#include "ui/skin_dialog.h"

class ClrButton;
class CUpdateDlg;
class CInstalledDlg;
class CUserinfoDlg;
class CFeedbackDlg;
class CPrintDlg;

class CDovalinkDlg : public CSkinDialog,
                     public IMainWindow,
                     public IDriveListObserver,
                     public platform::IDriveEvents {
  Q_OBJECT
 public:
  // Page groups of the page-switch message.
  enum Group : int { kGroupUpdate = 1, kGroupUserinfo = 3, kGroupFeedback = 4, kGroupPrint = 5 };
  static constexpr int kUpdateSubTabId = 1100;
  static constexpr int kInstalledSubTabId = 1101;
  static constexpr int kFirstScanDelayMs = 1000;
  // Below this many MiB free on the program's volume the download cache is emptied.
  static constexpr qint64 kMinimumCacheSpaceMiB = 2048;

  explicit CDovalinkDlg(QWidget* parent = nullptr);
  ~CDovalinkDlg() override;

  // The sign-in hand-over, between construction and the modal run. Both empty: not signed in.
  // loginNameUtf8 is the name typed at sign-in (the display name when not given).
  void SetSignIn(const QByteArray& displayNameUtf8, const QString& password,
                 const QByteArray& loginNameUtf8 = {});

  // Timer 1: fires once, one second after the window opened.
  void RunFirstScan();
  QTimer* FirstScanTimer() { return &firstScanTimer_; }
  bool PagesCreated() const { return update_ != nullptr; }

  // Rebuilds the drive list and hands it to the update page (drive arrival and removal).
  void ScanDrives();
  // The account's tools from the service into the context.
  void LoadAccountProducts();
  // Empties the Update folder when the program's volume is short of space.
  void CheckCacheSpace();
  // Where the free space comes from (tests); nullopt: unknown.
  void SetFreeSpaceQuery(std::function<std::optional<qint64>(const QString& folder)> query);

  // A left click at a window position: tab selection in the strip, dragging elsewhere.
  void ClickAt(const QPoint& position, const QPointF& global = {});
  void SelectTab(int tab);
  int CurrentTab() const { return currentTab_; }
  bool ShowingInstalled() const { return showInstalled_; }
  void ShowGroup(int group, bool show);
  void ShowUpdateSubTab();     // button 1100
  void ShowInstalledSubTab();  // button 1101

  QString StatusText() const { return statusText_; }
  MainContext& Context() { return context_; }
  const CardDrives& Drives() const { return cardDrives_; }

  CUpdateDlg* UpdatePage() const { return update_; }
  CInstalledDlg* InstalledPageWidget() const { return installed_; }
  CUserinfoDlg* UserinfoPage() const { return userinfo_; }
  CFeedbackDlg* FeedbackPage() const { return feedback_; }
  CPrintDlg* PrintPage() const { return print_; }
  ClrButton* UpdateSubTabButton() const { return updateSubTab_; }
  ClrButton* InstalledSubTabButton() const { return installedSubTab_; }

  // IMainWindow
  void ReadCard(const QString& root) override;
  QString IdentifyCard(const QString& root) override;
  std::optional<int> ProductIdOf(const QString& productName) const override;
  CInstalledDlg* InstalledPage() override { return installed_; }
  void ProductSoftwareChanged(const QString& serialText, const QString& make) override;

  // IDriveListObserver: the drive scan's copy of the list.
  void OnDriveList(const DriveList& drives) override;
  // IDriveEvents: on the watcher's thread; the scan runs on the GUI thread.
  void OnDriveArrival(const platform::RemovableDrive& drive) override;
  void OnDriveRemoval(const platform::RemovableDrive& drive) override;

  // Waits for a running card read (tests).
  void WaitForCardRead();

 public slots:
  void reject() override;  // the closing rule

 protected:
  void PaintBackground(QPainter& painter) override;
  void PaintTabStrip(QPainter& painter) const;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void CreatePages();
  void OnCardRead(const CardInventory& inventory);
  QWidget* PageOfGroup(int group) const;
  QString WindowTitleText() const;

  MainContext context_;
  CardDrives cardDrives_;
  std::unique_ptr<platform::DriveWatcher> watcher_;
  QTimer firstScanTimer_;
  bool firstScanStarted_ = false;
  std::function<std::optional<qint64>(const QString&)> freeSpace_;

  QString statusText_;
  int currentTab_ = 0;
  bool showInstalled_ = false;

  ClrButton* updateSubTab_ = nullptr;
  ClrButton* installedSubTab_ = nullptr;
  CUpdateDlg* update_ = nullptr;
  CInstalledDlg* installed_ = nullptr;
  CUserinfoDlg* userinfo_ = nullptr;
  CFeedbackDlg* feedback_ = nullptr;
  CPrintDlg* print_ = nullptr;

  std::thread cardReader_;
};
