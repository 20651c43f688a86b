#pragma once
// One diagnostic report on screen, page by page: the header block above, the rows of the page
// below. A recorded series shows one frame a page; the other types show kRowsPerPage rows a
// page. The page label reads "%d/%d" (current page over page count).
//
// RenderToText is the same report as printed text; it touches no widget, so the print worker
// calls it on its own thread.
#include <QDialog>
#include <QString>

#include <optional>

#include "card/diag_report.h"

class ClrButton;
class CStaticEx;
class QLabel;
class QTreeWidget;

class CPrintDetailDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kRowsPerPage = 16;

  explicit CPrintDetailDlg(QWidget* parent = nullptr);

  // Reads the report (Windows-form path). False when the file is not a readable report; the
  // dialog then shows a line saying so.
  bool Open(const QString& path);

  // The printed text of a report file: header block, then the body. Empty when the file is
  // not a readable report.
  static QString RenderToText(const QString& path);

  int PageCount() const;
  void ShowPage(int page);
  QString PageLabel() const;                 // "%d/%d"
  QTreeWidget* Rows() const { return rows_; }

 private:
  void Fill();

  std::optional<report::DiagReport> report_;
  int page_ = 0;
  CStaticEx* title_;
  QLabel* header_;  // several lines
  QTreeWidget* rows_;
  CStaticEx* pageLabel_;
  ClrButton* previous_;
  ClrButton* next_;
  ClrButton* close_;
};
