#pragma once
// The update page: tools, card drive, the update list and the update job.
#include <QWidget>

#include "ui/main_context.h"

class CUpdateDlg : public QWidget {
  Q_OBJECT
 public:
  CUpdateDlg(MainContext& context, QWidget* parent);

  // The main window calls these on the GUI thread.
  // The serial numbers for the product selector: the card's known serials, or the account's
  // tools' serials when no card was identified. Product data comes from the context.
  virtual void SetSerials(const SerialList& serials);
  // A copy of the drive list (after every drive scan). Rebuilds the drive selector, sets the
  // ready flag and asks the main window to read the chosen card (IMainWindow::ReadCard).
  virtual void SetDriveList(const DriveList& drives);
  // The card's inventory after a read (also in the context).
  virtual void SetPackages(const PackageList& packages);
  // True once SetDriveList has run; the main window ignores tab clicks until then.
  bool IsReady() const { return ready_; }

 protected:
  bool ready_ = false;
  MainContext& context_;
};
