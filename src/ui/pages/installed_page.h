#pragma once
// The installed-software page: the card's packages, with deletion of the ticked ones.
#include <QWidget>

#include "ui/main_context.h"

class CInstalledDlg : public QWidget {
  Q_OBJECT
 public:
  CInstalledDlg(MainContext& context, QWidget* parent);

  // The card's inventory after a read: the list is rebuilt from it.
  virtual void SetPackages(const PackageList& packages);
  // One row more or less, while the update job installs (through the update page).
  virtual void AddInstalledPackage(const QString& folderPath, const QString& version);
  virtual void RemoveInstalledPackage(const QString& folderPath, const QString& name);

 protected:
  MainContext& context_;
};
