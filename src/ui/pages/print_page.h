#pragma once
// The print page: the card's saved diagnostic reports (number, name, version, size), shown one
// at a time in CPrintDetailDlg or printed together, with the user's details in front, by the
// print worker. The worker reports through msg::kPrintProgress and msg::kPrintDone only.
#include <QStringList>
#include <QWidget>

#include <memory>

#include "ui/main_context.h"
#include "ui/print/diag_system_printer.h"
#include "ui/print/print_job.h"

class CGradientProgressCtrl;
class CListCtrlEx;
class CStaticEx;
class ClrButton;

class CPrintDlg : public QWidget {
  Q_OBJECT
 public:
  CPrintDlg(MainContext& context, QWidget* parent);
  ~CPrintDlg() override;

  // The card's saved reports after a read (also in the context).
  virtual void SetBackups(const BackupList& backups);

  // The print button: the ticked reports go to the print worker.
  void Print();
  // The view button: the report last clicked (or the first ticked) in CPrintDetailDlg.
  void View();
  bool IsPrinting() const { return printing_; }

  // What runs the print dialog on the GUI thread; the default shows QPrintDialog. Tests put a
  // PDF printer in its place.
  void SetPrinterChooser(CDiagSystemPrinter::Chooser chooser);

  CListCtrlEx* List() const { return list_; }
  ClrButton* PrintButton() const { return print_; }
  CGradientProgressCtrl* Progress() const { return progress_; }
  // Full paths (Windows form) of the listed reports, by row.
  const QStringList& Paths() const { return paths_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  MainContext& context_;

 private:
  CListCtrlEx* list_;
  ClrButton* view_;
  ClrButton* print_;
  CGradientProgressCtrl* progress_;
  CStaticEx* empty_;
  QStringList paths_;
  int current_ = -1;
  bool printing_ = false;
  bool refreshPending_ = false;
  CDiagSystemPrinter::Chooser chooser_;
  std::shared_ptr<CPrintDialogBridge> bridge_;
  CPrintJob job_;
};
