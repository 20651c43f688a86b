#pragma once
// The update page: the tool and card drive selectors, the update list of the catalogue, the
// description of a package, the status text, the run's progress and the one button that starts
// and stops the update job.
//
// The page owns the catalogue and shows the update run (update/update_run.h). The run's two
// threads never touch a widget: they write the list through a thread-safe adapter and tell the
// page what happened through IRunView (queued to the GUI thread here); installations arrive as
// 0x0868 and 0x0869, a changed tool software as 0x0870.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/main_context.h"
#include "update/catalogue.h"
#include "update/catalogue_view.h"
#include "update/run_view.h"

class CListCtrlEx;
class CListCtrlCells;
class ClrButton;
class CStaticEx;
class CSkinTextBox;
class CGradientProgressCtrl;
class QComboBox;
class UpdateRun;

class CUpdateDlg : public QWidget, public ICatalogueView, public IRunView {
  Q_OBJECT
 public:
  // Dialog control ids.
  static constexpr int kListId = 1036;
  static constexpr int kButtonId = 1039;
  static constexpr int kDriveSelectorId = 1041;
  static constexpr int kDriveLabelId = 1042;
  static constexpr int kProductSelectorId = 1043;
  static constexpr int kProductLabelId = 1044;
  static constexpr int kDescriptionId = 1045;
  static constexpr int kProgressId = 1046;
  static constexpr int kStatusId = 1066;
  // The run's progress bar counts in thousandths.
  static constexpr int kProgressRange = 1000;

  // service: where the catalogue asks (nullptr: the web service through CMySoap).
  CUpdateDlg(MainContext& context, QWidget* parent, ICatalogueService* service = nullptr);
  ~CUpdateDlg() override;  // a running job is stopped and waited for

  // The main window calls these on the GUI thread.
  // The serial numbers for the product selector: the card's known serials, or the account's
  // tools' serials when no card was identified. Product data comes from the context.
  virtual void SetSerials(const SerialList& serials);
  // A copy of the drive list (after every drive scan). Rebuilds the drive selector, notices a
  // run's card that has gone, sets the ready flag and asks the main window to read the chosen
  // card (IMainWindow::ReadCard).
  virtual void SetDriveList(const DriveList& drives);
  // The card's inventory after a read (also in the context).
  virtual void SetPackages(const PackageList& packages);
  // True once SetDriveList has run; the main window ignores tab clicks until then.
  bool IsReady() const { return ready_; }

  // The start/stop button (1039).
  void OnStartStop();
  // True from the start of a run until the page has taken its end.
  bool IsRunning() const { return running_; }
  QString CardRoot() const { return cardRoot_; }

  // Controls, for the main window and tests.
  CListCtrlEx* List() const { return list_; }
  ClrButton* Button() const { return button_; }
  QComboBox* ProductSelector() const { return products_; }
  QComboBox* DriveSelector() const { return drives_; }
  CSkinTextBox* Description() const { return description_; }
  CStaticEx* Status() const { return status_; }
  CGradientProgressCtrl* Progress() const { return progress_; }
  Catalogue& Cat() { return *catalogue_; }
  QString UploadServer() const { return uploadServer_; }
  QString UploadObject() const { return uploadObject_; }

  // Called with every notice of the job's threads, on the posting thread, before it is posted
  // (tests use it to act at an exact moment of a run).
  void SetNoticeHook(std::function<void(const JobNotice&)> hook);

  // ICatalogueView: any thread; calls from other threads are queued to the GUI thread.
  QString LoginName() const override;
  void SetUpdateButtonEnabled(bool enabled) override;
  void ShowStartCaption() override;
  void SetStatusText(const QString& text) override;
  void SetDescription(const QString& text) override;
  void FocusList() override;
  void ProductSoftwareChanged(const QString& serialText, const QString& make) override;

  // IRunView: the run's threads; queued to the GUI thread.
  void RunStarted(const std::vector<int>& rows) override;
  void PackageStarted(int row, int k, int n, const QString& description) override;
  void RowChanged(int row, const RowState& state) override;
  void CardSpaceChanged() override;
  void DownloadsEnded(int outcome) override;
  void Notice(const JobNotice& notice) override;
  void RunEndedWith(const RunResult& result) override;

 signals:
  // The page has taken the end of a run (the button shows the start caption again).
  void RunEnded();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  bool ready_ = false;
  MainContext& context_;

 private:
  void OnGui(std::function<void()> call);
  void Layout();
  void FillProductSelector(const SerialList& serials);
  void RefreshSelected(bool force);
  void ReadChosenCard();
  // The drive selector's choice becomes the card root, and the chosen card is read.
  void TakeChosenDrive();
  // The chosen card went away: its update list and installed page go with it.
  void ForgetCard();
  // The product selector follows the tool whose serial is on the chosen card; a card of a tool
  // that is not the account's gets a message and no catalogue; a blank card takes any tool.
  void FollowCard(const QString& serial);
  bool IsAccountTool(const QString& serial) const;
  QString DriveText(const QString& root) const;
  QString SelectedRoot() const;
  void OnDriveChosen(int index);
  void OnProductChosen(int index);
  void OnRowClicked(int row, int column);
  void OnVersionChosen(int row);
  void OnInstallStarting(const JobNotice& notice);
  void OnInstalled(const JobNotice& notice);
  void OnRefreshList();
  void OnRunEnded(const RunResult& result);
  void RefreshFreeSpace();
  void UpdateRunProgress();
  void Bind(QWidget* widget, int id);

  CStaticEx* productLabel_ = nullptr;
  CStaticEx* driveLabel_ = nullptr;
  QComboBox* products_ = nullptr;
  QComboBox* drives_ = nullptr;
  CListCtrlEx* list_ = nullptr;
  ClrButton* button_ = nullptr;
  CSkinTextBox* description_ = nullptr;
  CStaticEx* status_ = nullptr;
  CGradientProgressCtrl* progress_ = nullptr;

  QString startCaption_;
  QString stopCaption_;
  QSize startSize_;
  QSize stopSize_;
  QString uploadServer_;
  QString uploadObject_;

  std::unique_ptr<CListCtrlCells> cells_;
  std::unique_ptr<Catalogue> catalogue_;

  SerialList serials_;         // what the product selector offers
  QString cardRoot_;           // "E:\" of the chosen drive, or empty
  std::optional<PackageList> catalogueInventory_;  // the inventory the catalogue was built on
  bool refreshAfterRead_ = false;  // a card read is coming: refresh the catalogue with it
  bool foreignCard_ = false;       // the chosen card is a tool's that is not the account's

  // The run.
  bool running_ = false;
  QString runRoot_;
  int runIndex_ = -1;          // product selector position of the tool being updated
  std::vector<int> runRows_;   // the ticked rows of the run
  bool refreshAfterRun_ = false;
  bool readAfterRun_ = false;
  std::atomic<bool> progressQueued_{false};

  std::mutex noticeMutex_;
  std::deque<JobNotice> notices_;
  std::function<void(const JobNotice&)> noticeHook_;

  std::unique_ptr<UpdateRun> run_;  // last: its threads use everything above
};
