/*
 * Lists the diagnostic reports found in the context's backups and lets the user view one or print
 * the ticked ones. SetBackups reads each report's summary and stores its path in paths_ at the
 * same index as its row. Print hands those paths to job_ together with a CPrintDialogBridge that
 * runs chooser_ for the job. The job posts progress and done messages, which event() handles on
 * the GUI thread. While printing_ is set, a new backup list is only flagged, then loaded when the
 * done message arrives.
 */
#include "ui/pages/print_page.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "card/diag_report.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/gradient_progress.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/skin.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"
#include "ui/message_box_qt.h"
#include "ui/messages.h"
#include "ui/print/print_detail_dlg.h"
#include "ui/layout_direction.h"

namespace {

constexpr int kLeft = 40;
constexpr int kListTop = 66;
constexpr int kListWidth = 866;
constexpr int kListHeight = 350;
// Buttons sit 16 pixels under the list: 66 + 350 + 16 = 432.
constexpr int kButtonTop = kListTop + kListHeight + 16;

}  // namespace

CPrintDlg::CPrintDlg(MainContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  list_ = new CListCtrlEx(this);
  list_->setFont(UiFont16());
  ui::Place(list_, kLeft, kListTop, kListWidth, kListHeight);
  list_->InsertColumn(0, Tx(text_keys::kPrintNumber), 100);
  list_->InsertColumn(1, Tx(text_keys::kPrintName), 440);
  list_->InsertColumn(2, Tx(text_keys::kPrintVersion), 140);
  list_->InsertColumn(3, Tx(text_keys::kPrintSize), 160);

  // A child of the list's viewport, so it shows inside the list area; visible only when no report
  // could be read.
  empty_ = new CStaticEx(Tx(text_keys::kPrintNoReports), list_->viewport());
  empty_->setFont(UiFont16());
  empty_->SetTextColor(skin::Slate());
  empty_->setAlignment(Qt::AlignCenter);
  ui::Place(empty_, 0, 40, kListWidth - 4, 40);

  progress_ = new CGradientProgressCtrl(this);
  progress_->SetStartColor(skin::AmberDark());
  progress_->SetEndColor(skin::Amber());
  progress_->ShowPercent(true);
  ui::Place(progress_, kLeft, kButtonTop + 6, 420, 24);
  progress_->hide();

  view_ = new ClrButton(Tx(text_keys::kPrintView), this);
  view_->SetStripImage(skin::kButtonDark);
  ui::Place(view_, kLeft + kListWidth - 290, kButtonTop, 140, 36);
  print_ = new ClrButton(Tx(text_keys::kPrintButton), this);
  print_->SetStripImage(skin::kButtonDark);
  ui::Place(print_, kLeft + kListWidth - 140, kButtonTop, 140, 36);

  connect(list_, &CListCtrlEx::ItemClicked, this, [this](int row, int) { current_ = row; });
  connect(view_, &QPushButton::clicked, this, &CPrintDlg::View);
  connect(print_, &QPushButton::clicked, this, &CPrintDlg::Print);

  // The default shows a Qt print dialog. SetPrinterChooser replaces it, and the replacement
  // applies from the next Print, when a new bridge is made.
  chooser_ = [this](QPrinter* printer) {
    QPrintDialog dialog(printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
  SetBackups(context_.backups);
}

CPrintDlg::~CPrintDlg() {
  // A worker waiting for the print dialog gets "cancelled"; then wait for it to finish.
  if (bridge_) bridge_->Cancel();
  job_.Wait();
}

void CPrintDlg::SetPrinterChooser(CDiagSystemPrinter::Chooser chooser) {
  chooser_ = std::move(chooser);
}

void CPrintDlg::SetBackups(const BackupList& backups) {
  if (printing_) {  // the rows belong to the running job: take the new list when it ends
    refreshPending_ = true;
    return;
  }
  list_->DeleteAllItems();
  paths_.clear();
  current_ = -1;
  for (const BackupRecord& backup : backups) {
    QString path = backup.folder;
    // A backslash is added only if the folder lacks one: "C:\B" + "r.dat" gives "C:\B\r.dat".
    if (!path.endsWith(u'\\')) path += u'\\';
    path += backup.fileName;
    const auto summary = report::ReadReportSummary(path);
    // Unreadable reports get no row and no path, so a row's index stays equal to its index in
    // paths_ and the numbers stay consecutive.
    if (!summary) continue;
    list_->AppendRow({QString::asprintf("%.3d", int(paths_.size()) + 1), summary->name,
                      report::VersionText(summary->version), report::SizeText(summary->fileSize)});
    paths_ << path;
  }
  empty_->setVisible(paths_.isEmpty());
}

void CPrintDlg::View() {
  // The last clicked row comes first; if it is out of range, the first ticked row is used.
  int row = current_;
  if (row < 0 || row >= paths_.size()) {
    const std::vector<int> checked = list_->CheckedRows();
    row = checked.empty() ? -1 : checked.front();
  }
  if (row < 0 || row >= paths_.size()) {
    ShowMessage(Tx(text_keys::kTickOneItem));
    return;
  }
  CPrintDetailDlg dialog(this);
  dialog.Open(paths_[row]);
  dialog.exec();
}

void CPrintDlg::Print() {
  if (printing_) return;
  const std::vector<int> checked = list_->CheckedRows();
  if (checked.empty()) {
    ShowMessage(Tx(text_keys::kTickOneItem));
    return;
  }
  QStringList paths;
  for (int row : checked) {
    // Rows beyond paths_ are dropped. The progress range is the count kept; for example, three
    // ticked rows give 0..3.
    if (row < paths_.size()) paths << paths_[row];
  }
  print_->setEnabled(false);
  progress_->setRange(0, int(paths.size()));
  progress_->setValue(0);
  progress_->show();
  printing_ = true;
  // Any earlier bridge is cancelled before it is replaced.
  if (bridge_) bridge_->Cancel();
  bridge_ = std::make_shared<CPrintDialogBridge>(this, chooser_);
  // When the job does not start, no done message follows, so the page state is restored here.
  if (!job_.Start(paths, this, bridge_)) {
    printing_ = false;
    print_->setEnabled(true);
    progress_->hide();
  }
}

bool CPrintDlg::event(QEvent* event) {
  if (const WindowMessageEvent* message = WindowMessageEvent::From(event)) {
    if (message->message() == msg::kPrintProgress) {
      // wParam carries the number of reports done so far, measured against the range set in Print.
      progress_->setValue(int(message->wParam()));
      return true;
    }
    if (message->message() == msg::kPrintDone) {
      // Waiting before clearing printing_ ensures the job has ended before another Print can start
      // one.
      job_.Wait();
      printing_ = false;
      progress_->hide();
      print_->setEnabled(true);
      // Applies a backup list that arrived during the job.
      if (refreshPending_) {
        refreshPending_ = false;
        SetBackups(context_.backups);
      }
      return true;
    }
  }
  return QWidget::event(event);
}

void CPrintDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), skin::Page());
  painter.setFont(UiFont24());
  painter.setPen(skin::Ink());
  painter.drawText(ui::Visual(this, QRect(kLeft, 22, kListWidth, 36)), Qt::AlignLeft | Qt::AlignVCenter,
                   Tx(text_keys::kPrintHeading));
}
