/*
 * Shows the card's installed packages in a four-column list and deletes the ticked ones on a
 * worker thread. records_ matches the list row for row: rows are added through AppendRecord, and
 * every top-level removal is mirrored by the rowsRemoved handler. DeleteTicked widens the ticked
 * set with related rows, hands their folders and rows to the worker, and locks the page. The
 * worker posts progress messages that event() turns into a cycling progress bar. The final message
 * runs FinishDeletion, which joins the worker, applies any inventory that came in meanwhile, reads
 * the card again and reports the outcome.
 */
#include "ui/pages/installed_page.h"

#include <QAbstractItemModel>
#include <QPainter>

#include "card/card_files.h"
#include "platform/window_message.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/gradient_progress.h"
#include "ui/controls/list_cells.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/skin.h"
#include "ui/fonts.h"
#include "ui/message_box_qt.h"
#include "update/make_aliases.h"
#include "ui/layout_direction.h"

namespace {

// The folder path value that stands for the operating software instead of a package folder.
const QString kOsSoftware = QStringLiteral("OS-SOFTWARE");

constexpr int kMargin = 12;
constexpr int kButtonWidth = 140;
constexpr int kButtonHeight = 36;
constexpr int kProgressHeight = 20;
// Each progress message moves the bar 5 and wraps to 0 after 100. kProgressDone also serves as the
// wParam of the final message.
constexpr int kProgressStep = 5;
constexpr int kProgressDone = 100;

struct ColumnSpec {
  const char* heading;
  int width;
};
constexpr ColumnSpec kColumns[] = {
    {text_keys::kInstalledColumnNumber, 120},
    {text_keys::kInstalledColumnName, 200},
    {text_keys::kInstalledColumnVersion, 120},
    {text_keys::kInstalledColumnLanguages, 420},
};

}  // namespace

CInstalledDlg::CInstalledDlg(MainContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setAttribute(Qt::WA_OpaquePaintEvent);

  list_ = new CListCtrlEx(this);
  // Object names carry the control ids as text, so each widget can be found by its id.
  list_->setObjectName(QString::number(kListId));
  // The list is drawn in the font of the update page's button.
  list_->setFont(UiFont20());
  list_->Header()->setFont(UiFont16());
  for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c) {
    list_->InsertColumn(c, Tx(kColumns[c].heading), kColumns[c].width);
  }
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  delete_ = new ClrButton(Tx(text_keys::kInstalledDelete), this);
  delete_->setObjectName(QString::number(kDeleteId));
  delete_->SetStripImage(skin::kButtonRed);
  connect(delete_, &QPushButton::clicked, this, &CInstalledDlg::DeleteTicked);

  progress_ = new CGradientProgressCtrl(this);
  progress_->setObjectName(QString::number(kProgressId));
  progress_->setRange(0, kProgressDone);
  progress_->setValue(0);
  progress_->SetStartColor(skin::AmberDark());
  progress_->SetEndColor(skin::Amber());
  progress_->hide();

  // Rows leave the list through the page, the deletion worker (through the adapter) and the
  // user never; the records follow the rows.
  connect(list_->model(), &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            // Only top-level rows have records.
            if (parent.isValid()) return;
            // The range is clamped to records_ and last becomes an exclusive end. For example,
            // removing row 2 of 5 erases [2, 3), leaving 4 records, and rows 2 and 3 are
            // renumbered "003" and "004".
            const int size = static_cast<int>(records_.size());
            first = std::min(first, size);
            last = std::min(last + 1, size);
            records_.erase(records_.begin() + first, records_.begin() + last);
            // The running numbers close the gap, so none is shown twice.
            for (int row = first; row < list_->RowCount(); ++row) {
              list_->SetItemText(row, 0, QString::asprintf("%.3d", row + 1));
            }
          });
  cells_ = std::make_unique<CListCtrlCells>(list_);
  Layout();
}

CInstalledDlg::~CInstalledDlg() {
  // Joining first means the worker never outlives the members it writes (deleteResult_, cells_).
  if (worker_.joinable()) worker_.join();
  list_->model()->disconnect(this);  // the list goes after this part of the object
}

void CInstalledDlg::Layout() {
  const int w = width();
  const int h = height();
  const int bottom = h - kMargin;
  // The delete button sits bottom right, the progress bar is centred beside it, and the list fills
  // the rest. At 800x600: button at (648, 552); bar at (12, 560) with width 800 - 36 - 140 = 624;
  // list height 588 - 36 - 24 + 6 = 534.
  ui::Place(delete_, w - kMargin - kButtonWidth, bottom - kButtonHeight, kButtonWidth, kButtonHeight);
  ui::Place(progress_, kMargin, bottom - kButtonHeight + (kButtonHeight - kProgressHeight) / 2,
                         w - 3 * kMargin - kButtonWidth, kProgressHeight);
  ui::Place(list_, kMargin, kMargin, w - 2 * kMargin, bottom - kButtonHeight - 2 * kMargin + 6);
}

void CInstalledDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void CInstalledDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), skin::Page());
}

void CInstalledDlg::SetCardRoot(const QString& root) {
  cardRoot_ = root;
  // During a deletion the rows belong to the worker, so an emptied root leaves them in place; the
  // button still turns off.
  if (root.isEmpty() && !deleting_) {
    // The card went away: nothing of it is listed or offered for deletion.
    list_->DeleteAllItems();
    records_.clear();
  }
  UpdateDeleteButton();
}

void CInstalledDlg::SetUpdateRunning(bool running) {
  updateRunning_ = running;
  UpdateDeleteButton();
}

void CInstalledDlg::UpdateDeleteButton() {
  delete_->setEnabled(!deleting_ && !updateRunning_ && !cardRoot_.isEmpty());
}

void CInstalledDlg::AppendRecord(const InstalledRecord& record) {
  records_.push_back(record);
  // The number comes from the row count before the append, so the first row reads "001".
  list_->AppendRow({QString::asprintf("%.3d", list_->RowCount() + 1), record.name, record.version,
                    record.languages});
}

void CInstalledDlg::SetPackages(const PackageList& packages) {
  if (deleting_) {
    // The worker removes rows by index; the new list waits for its end.
    pendingPackages_ = packages;
    return;
  }
  list_->DeleteAllItems();
  records_.clear();
  for (const InstalledRecord& record : InstalledRecords(packages)) AppendRecord(record);
}

void CInstalledDlg::AddInstalledPackage(const QString& folderPath, const QString& version) {
  InstalledRecord record;
  if (folderPath == kOsSoftware) {
    // The operating software's language files are in the card's Scan folder.
    record = {kOsSoftware, kOsSoftware, version,
              cardRoot_.isEmpty()
                  ? QString()
                  : InstalledLanguages(card::JoinPath(cardRoot_, QStringLiteral("Scan")))};
  } else {
    record = MakeInstalledRecord(folderPath, version);
  }
  AppendRecord(record);
}

void CInstalledDlg::RemoveInstalledPackage(const QString&, const QString& name) {
  // Only the first row whose name column matches is removed.
  for (int row = 0; row < list_->RowCount(); ++row) {
    if (list_->ItemText(row, 1) == name) {
      list_->DeleteItem(row);  // its record goes with it
      return;
    }
  }
}

void CInstalledDlg::DeleteTicked() {
  // Guards direct calls as well as the disabled button.
  if (deleting_) return;
  const std::vector<int> ticked = list_->CheckedRows();
  if (ticked.empty()) {
    ShowMessage(Tx(text_keys::kTickOneItem));
    return;
  }
  deleting_ = true;
  UpdateDeleteButton();
  // The list is locked so its rows and ticks stay as the worker sees them.
  list_->setEnabled(false);
  position_ = 0;
  progress_->setValue(0);
  progress_->show();

  // Loaded on the first deletion, and read again on a later one while the map is still empty.
  if (aliases_.empty()) aliases_ = ReadMakeAliases(QStringLiteral("car_ini.txt"));
  // Returns the ticked rows plus related ones; those are ticked here so the user sees everything
  // that goes.
  const std::vector<int> rows = RowsToDelete(records_, ticked, aliases_);
  deleteFolders_.clear();
  deleteRows_.clear();
  deleteNames_.clear();
  deleteResult_ = {};
  for (const int row : rows) {
    if (!list_->GetCheck(row)) list_->SetCheck(row, true);  // a related row goes too
    // records_ is indexed by row, relying on records_ matching the list row for row.
    deleteFolders_.push_back(records_[static_cast<size_t>(row)].folder);
    deleteRows_.push_back(row);
    deleteNames_ << records_[static_cast<size_t>(row)].name;
  }

  if (worker_.joinable()) worker_.join();
  // The result is read only after the worker has been joined.
  worker_ = std::thread([this, folders = deleteFolders_, rows = deleteRows_] {
    deleteResult_ = DeletePackageFolders(folders, rows, cells_.get(),
                                         [this] { PostWindowMessage(this, msg::kDeleteProgress, 0, 0); });
    PostWindowMessage(this, msg::kDeleteProgress, kProgressDone, kProgressDone);
  });
}

bool CInstalledDlg::event(QEvent* event) {
  if (const auto* message = WindowMessageEvent::From(event)) {
    if (message->message() == msg::kDeleteProgress) {
      OnDeleteProgress(message->wParam());
      return true;
    }
  }
  return QWidget::event(event);
}

// 100 ends the deletion; any other value advances the bar: 0, 5, ..., 100, then 0.
void CInstalledDlg::OnDeleteProgress(qintptr value) {
  if (value == kProgressDone) {
    FinishDeletion();
    return;
  }
  position_ = position_ < kProgressDone ? position_ + kProgressStep : 0;
  progress_->setValue(position_);
}

void CInstalledDlg::FinishDeletion() {
  if (worker_.joinable()) worker_.join();
  deleting_ = false;
  // The deferred inventory can be applied only now, because SetPackages defers again while
  // deleting_ is set.
  if (pendingPackages_) {
    const PackageList packages = std::move(*pendingPackages_);
    pendingPackages_.reset();
    SetPackages(packages);
  }
  // The card is read again only when there is a main window and a card root.
  if (context_.main && !cardRoot_.isEmpty()) context_.main->ReadCard(cardRoot_);
  UpdateDeleteButton();
  list_->setEnabled(true);
  progress_->hide();
  position_ = 0;
  progress_->setValue(0);
  if (deleteResult_.AllRemoved()) {
    ShowMessage(Tx(text_keys::kSoftwareDeleted), platform::MB_ICONINFORMATION);
    return;
  }
  QStringList kept;
  // kept holds indexes into this deletion's lists. For kept {0, 2} of names A, B, C the message
  // names "A, C"; value() gives an empty name for an out-of-range index.
  for (const size_t i : deleteResult_.kept) kept << deleteNames_.value(static_cast<qsizetype>(i));
  ShowMessage(TxArg(text_keys::kInstalledNotDeleted, kept.join(QStringLiteral(", "))),
              platform::MB_ICONWARNING);
}
