#pragma once
// The print page: the card's saved diagnostic reports, printed with the user's details.
#include <QWidget>

#include "ui/main_context.h"

class CPrintDlg : public QWidget {
  Q_OBJECT
 public:
  CPrintDlg(MainContext& context, QWidget* parent);

  // The card's saved reports after a read (also in the context).
  virtual void SetBackups(const BackupList& backups);

 protected:
  MainContext& context_;
};
