#pragma once
// What the catalogue and the update job need of the update page. The desktop page implements
// it over its controls (calls from the job's threads are queued to the GUI thread); torvane-cli
// implements it over its console output.
#include <QString>
#include <set>

#include "platform/window_message.h"

class IUpdatePage {
 public:
  virtual ~IUpdatePage() = default;

  virtual QString LoginName() const = 0;  // the main window's login name

  // Controls. The job's threads call these too.
  virtual void SetUpdateButtonEnabled(bool enabled) = 0;
  virtual void ShowStartCaption() = 0;  // start caption on the button, enabled, redrawn
  virtual void ShowStopCaption() = 0;   // stop caption on the button, enabled, redrawn
  virtual void SetSelectorsEnabled(bool enabled) = 0;  // product and drive selectors
  virtual void SetStatusText(const QString& text) = 0;
  virtual void SetDescription(const QString& text) = 0;
  virtual void RefreshFreeSpace() = 0;  // the card's free-space display
  virtual void FocusList() = 0;                 // the update list takes the keyboard focus
  virtual void EnsureRowVisible(int row) = 0;   // scrolls the update list to the row, whole
  virtual void Redraw() = 0;                    // the page with its update list

  // The service accepted a change of the tool's vehicle software: the main window adds the
  // make to the tool's product entry and shows it.
  virtual void ProductSoftwareChanged(const QString& serialText, const QString& make) = 0;
};

// Messages posted by the update job's threads (msg::kInstallStarting, msg::kInstalled,
// msg::kRefreshList); the receiver handles them later on its own thread, so posting never
// waits for the GUI. The data travels with the notice instead of in shared texts.
struct JobNotice {
  int message = 0;
  QString name;                  // kInstallStarting / kInstalled: "OS-SOFTWARE" or the folder
  QString version;               // kInstalled
  std::set<QString> topFolders;  // kInstalled: top folders the password extractor wrote
};

class IJobNotifications {
 public:
  virtual ~IJobNotifications() = default;
  virtual void Post(const JobNotice& notice) = 0;
  virtual void PostCloseMainWindow() = 0;  // WM_CLOSE to the main window
};
