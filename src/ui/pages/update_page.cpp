/*
 * Runs the update page: it builds the selectors, update list, button, description, status line and
 * progress bar, and tracks which card drive is chosen and whose serial is on it to decide which
 * tool's catalogue is offered. User actions, hand-overs from the main window (SetSerials,
 * SetDriveList, SetPackages) and the run's reports all meet on the GUI thread. Reports from the
 * run's threads get there through OnGui, a mutex-guarded notice queue drained by window messages,
 * and a queued OnRunEnded. running_ gates most actions, and refreshAfterRead_, readAfterRun_ and
 * refreshAfterRun_ hold work put off until a card read arrives or the run is taken back.
 */
#include "ui/pages/update_page.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QThread>

#include "card/card_drives.h"
#include "card/card_files.h"
#include "config/config.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/window_message.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/gradient_progress.h"
#include "ui/controls/list_cells.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/skin.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"
#include "ui/pages/installed_page.h"
#include "update/download_base.h"
#include "update/package_deletion.h"
#include "update/run_flags.h"
#include "update/update_list.h"
#include "update/update_run.h"

namespace {

// Title of the confirmation box OnStartStop shows before an update that asks for one.
const QString kCaption = QStringLiteral("Torvane");

// One update list column: the text key of its heading and its starting width in pixels.
struct ColumnSpec {
  const char* heading;
  int width;
};
// Indexed by column number; the constructor's loop reads exactly kUpdateListColumns entries.
constexpr ColumnSpec kColumns[kUpdateListColumns] = {
    {text_keys::kUpdateColumnNumber, 84},   {text_keys::kUpdateColumnPackage, 160},
    {text_keys::kUpdateColumnVersion, 75},  {text_keys::kUpdateColumnLanguages, 85},
    {text_keys::kUpdateColumnRelease, 212}, {text_keys::kUpdateColumnSize, 120},
    {text_keys::kUpdateColumnStatus, 190},
};

// Layout.
constexpr int kMargin = 12;
// All in pixels: the top row holds the two labelled selectors and the button, and the description,
// status and progress are stacked up from the bottom edge.
constexpr int kTopRow = 8;
constexpr int kButtonHeight = 36;
constexpr int kMinButtonWidth = 140;
constexpr int kCaptionPadding = 40;
constexpr int kSelectorHeight = 30;
constexpr int kProductWidth = 220;
constexpr int kDriveWidth = 200;
constexpr int kLabelGap = 8;
constexpr int kGroupGap = 28;
constexpr int kDescriptionHeight = 72;
constexpr int kStatusHeight = 26;
constexpr int kProgressHeight = 20;

// The drive list's item data, "E:\", whether the platform names the drive "E:\" or "E:".
QString DriveRoot(const QString& drive) { return drive.left(2) + QStringLiteral("\\"); }

}  // namespace

// The members are built in dependency order: cells_ wraps list_, catalogue_ writes through cells_
// and reports to this page, and run_ uses both; a null service falls back to
// ServiceForCatalogue().
CUpdateDlg::CUpdateDlg(MainContext& context, QWidget* parent, ICatalogueService* service)
    : QWidget(parent), context_(context) {
  // paintEvent fills the whole rectangle, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  uploadServer_ = ReadUploadServer();
  uploadObject_ = ReadUploadObject();
  startCaption_ = Tx(text_keys::kUpdateButton);
  stopCaption_ = Tx(text_keys::kStopButton);

  productLabel_ = new CStaticEx(Tx(text_keys::kUpdateTool), this);
  driveLabel_ = new CStaticEx(Tx(text_keys::kUpdateCardDrive), this);
  products_ = new QComboBox(this);
  drives_ = new QComboBox(this);
  ui::KeepItemsLeftToRight(products_);
  ui::KeepItemsLeftToRight(drives_);
  list_ = new CListCtrlEx(this);
  button_ = new ClrButton(this);
  description_ = new CSkinTextBox(this);
  status_ = new CStaticEx(QString(), this);
  progress_ = new CGradientProgressCtrl(this);
  // Each control is named by its dialog id as a decimal string, e.g. the list becomes "1036".
  Bind(productLabel_, kProductLabelId);
  Bind(driveLabel_, kDriveLabelId);
  Bind(products_, kProductSelectorId);
  Bind(drives_, kDriveSelectorId);
  Bind(list_, kListId);
  Bind(button_, kButtonId);
  Bind(description_, kDescriptionId);
  Bind(status_, kStatusId);
  Bind(progress_, kProgressId);

  // Headings are looked up by their text keys, with the widths from kColumns.
  for (int c = 0; c < kUpdateListColumns; ++c) list_->InsertColumn(c, Tx(kColumns[c].heading), kColumns[c].width);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  button_->SetCaption(startCaption_);
  button_->SetStripImage(skin::kButtonDark);
  button_->setEnabled(false);  // until a tool is chosen
  description_->setReadOnly(true);
  // The bar counts 0..kProgressRange, i.e. thousandths of the run.
  progress_->setRange(0, kProgressRange);
  progress_->setValue(0);
  progress_->ShowPercent(true);
  progress_->SetStartColor(skin::AmberDark());
  progress_->SetEndColor(skin::Amber());

  // The captions are measured once; the button is as wide as the wider one needs.
  const QFontMetrics buttonMetrics(UiFont20());
  // Layout uses these sizes to make the button fit whichever caption it shows.
  startSize_ = buttonMetrics.size(Qt::TextSingleLine, startCaption_);
  stopSize_ = buttonMetrics.size(Qt::TextSingleLine, stopCaption_);
  for (QWidget* w : std::initializer_list<QWidget*>{productLabel_, driveLabel_, products_, drives_,
                                                    description_, status_, list_}) {
    w->setFont(UiFont16());
  }
  // The header is a separate widget, so the list's font does not reach it.
  list_->Header()->setFont(UiFont16());
  button_->setFont(UiFont20());
  productLabel_->SetTextColor(skin::Ink());
  driveLabel_->SetTextColor(skin::Ink());
  status_->SetTextColor(skin::Ink());
  status_->setWordWrap(true);

  // Order matters here: each of these takes a reference to the one made before it.
  cells_ = std::make_unique<CListCtrlCells>(list_);
  catalogue_ = std::make_unique<Catalogue>(*this, *cells_, service ? *service : ServiceForCatalogue());
  run_ = std::make_unique<UpdateRun>(*this, *cells_, *catalogue_);

  connect(button_, &QPushButton::clicked, this, &CUpdateDlg::OnStartStop);
  connect(products_, &QComboBox::activated, this, &CUpdateDlg::OnProductChosen);
  connect(drives_, &QComboBox::activated, this, &CUpdateDlg::OnDriveChosen);
  connect(list_, &CListCtrlEx::ItemClicked, this, &CUpdateDlg::OnRowClicked);
  // A list built anew starts without the last run's progress.
  connect(list_->model(), &QAbstractItemModel::modelReset, this, [this] {
    if (!running_) progress_->setValue(0);
  });
  // While a run uses the rows, the user's clicks and keys leave them alone; scrolling stays.
  list_->viewport()->installEventFilter(this);
  // The header viewport and the list itself are filtered as well, so header clicks and the space
  // key on the list are caught during a run.
  list_->Header()->viewport()->installEventFilter(this);
  list_->installEventFilter(this);

  // The page places itself below the sub-tab buttons.
  if (parent) ui::Place(this, 2, 180, parent->width() - 4, parent->height() - 200);
  Layout();
}

// Runs on the GUI thread; once the run is stopped and its threads waited for, run_ is released
// before the rest of the page goes.
CUpdateDlg::~CUpdateDlg() {
  // The child controls outlive this part of the object: they must not call back into it.
  list_->model()->disconnect(this);
  list_->viewport()->removeEventFilter(this);
  list_->Header()->viewport()->removeEventFilter(this);
  list_->removeEventFilter(this);
  if (run_ && run_->Active()) {
    // The window goes while a run is active: stop it and let its threads end. A message box
    // asked for by a worker is shown meanwhile, so keep the events going.
    run_->Stop();
    // Polls in slices of at most 50 ms, leaving out user input so no new action starts while the
    // page is closing.
    while (!run_->Finished()) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
  }
  // Wait is also called for a run that is no longer active, so no thread outlives run_.
  if (run_) run_->Wait();
  run_.reset();
}

void CUpdateDlg::Bind(QWidget* widget, int id) { widget->setObjectName(QString::number(id)); }

// On the page's own thread the call runs at once, so its effect is visible on return; from any
// other thread it is posted and runs later in the GUI event loop.
void CUpdateDlg::OnGui(std::function<void()> call) {
  if (QThread::currentThread() == thread()) {
    call();
  } else {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  }
}

// --- layout and painting ---

void CUpdateDlg::Layout() {
  // Button width: with captions 90 and 110 px wide, max(140, 110+40) = 150, placed 12 px from the
  // right edge.
  const int w = width();
  const int h = height();
  const int buttonWidth = std::max(kMinButtonWidth, std::max(startSize_.width(), stopSize_.width()) + kCaptionPadding);
  ui::Place(button_, w - kMargin - buttonWidth, kTopRow, buttonWidth, kButtonHeight);

  // Centres the 30 px selectors in the 36 px button row: 8 + 3 = 11.
  const int selectorTop = kTopRow + (kButtonHeight - kSelectorHeight) / 2;
  const QFontMetrics metrics(UiFont16());
  int x = kMargin;
  // 4 px slack beyond the measured text so the label does not clip.
  const int productLabelWidth = metrics.horizontalAdvance(productLabel_->text()) + 4;
  ui::Place(productLabel_, x, selectorTop, productLabelWidth, kSelectorHeight);
  x += productLabelWidth + kLabelGap;
  ui::Place(products_, x, selectorTop, kProductWidth, kSelectorHeight);
  x += kProductWidth + kGroupGap;
  const int driveLabelWidth = metrics.horizontalAdvance(driveLabel_->text()) + 4;
  ui::Place(driveLabel_, x, selectorTop, driveLabelWidth, kSelectorHeight);
  x += driveLabelWidth + kLabelGap;
  // The drive selector is at most kDriveWidth, and narrower if that is all the room left before
  // the gap to the button.
  ui::Place(drives_, x, selectorTop, std::min(kDriveWidth, w - kMargin - buttonWidth - kGroupGap - x),
                       kSelectorHeight);

  // Vertical stacking, e.g. h=500: progress at 468, status at 438, description at 360, list from
  // 54 with height 360-8-54 = 298.
  const int listTop = kTopRow + kButtonHeight + 10;
  const int progressTop = h - kMargin - kProgressHeight;
  const int statusTop = progressTop - 4 - kStatusHeight;
  const int descriptionTop = statusTop - 6 - kDescriptionHeight;
  ui::Place(list_, kMargin, listTop, w - 2 * kMargin, descriptionTop - 8 - listTop);
  ui::Place(description_, kMargin, descriptionTop, w - 2 * kMargin, kDescriptionHeight);
  ui::Place(status_, kMargin, statusTop, w - 2 * kMargin, kStatusHeight);
  ui::Place(progress_, kMargin, progressTop, w - 2 * kMargin, kProgressHeight);
}

// Controls are placed by hand, so every resize places them again.
void CUpdateDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void CUpdateDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), skin::Page());
}

// --- what the main window hands over ---

void CUpdateDlg::FillProductSelector(const SerialList& serials) {
  // For each serial the first product record with the same trimmed serial gives the model and
  // serial id (empty and 0 when none matches), and the change-software flag comes from the last
  // matching entry, since that loop does not break. models and serials follow selector positions;
  // serialIds and changeSoftware are keyed by trimmed serial, so a duplicate serial keeps the
  // later values. Signals are blocked so the refill reports no selection change.
  ProductSelectorData data;
  const QSignalBlocker block(products_);
  products_->clear();
  for (const QString& serial : serials) {
    const QString key = serial.trimmed();
    QString model;
    int serialId = 0;
    for (const ProductRecord& product : context_.products) {
      if (product.serialNumber.trimmed() == key) {
        model = product.productName;
        serialId = product.serialId;
        break;
      }
    }
    int change = 0;
    for (const auto& [text, flag] : context_.changeSoftware) {
      if (text.trimmed() == key) change = flag;
    }
    products_->addItem(serial);
    data.models.push_back(model);
    data.serials.push_back(serial);
    data.serialIds[key] = serialId;
    data.changeSoftware[key] = change;
  }
  products_->setCurrentIndex(serials.isEmpty() ? -1 : 0);
  // The catalogue takes the new table; the first serial is selected, or none for an empty list.
  catalogue_->Products() = std::move(data);
}

void CUpdateDlg::SetSerials(const SerialList& serials) {
  // Ignored entirely during a run: serials_ is not updated either.
  if (running_) return;  // the selector holds the tool being updated until the run ends
  serials_ = serials;
  FillProductSelector(serials);
  if (!ready_) {
    // The drive list follows, and with it the card read: the catalogue waits for the card.
    refreshAfterRead_ = true;
    return;
  }
  // Drive list seen but no card chosen: nothing is offered and the catalogue is refreshed with no
  // tool selected.
  if (cardRoot_.isEmpty()) {
    products_->clear();
    RefreshSelected(false);
    return;
  }
  // With a card, its serial picks the tool, then the card is read so SetPackages can rebuild the
  // catalogue.
  FollowCard(PeekCardSerial(cardRoot_).serial);
  ReadChosenCard();
}

// E.g. "E:\" followed by the free space text for that root.
QString CUpdateDlg::DriveText(const QString& root) const {
  return DriveRoot(root) + FreeSpaceText(root);
}

// The chosen item's data, in "E:\" form, or empty when nothing is selected.
QString CUpdateDlg::SelectedRoot() const {
  return drives_->currentIndex() < 0 ? QString() : drives_->currentData().toString();
}

void CUpdateDlg::SetDriveList(const DriveList& drives) {
  const QString previous = SelectedRoot();
  {
    const QSignalBlocker block(drives_);
    drives_->clear();
    for (const QString& drive : drives) drives_->addItem(DriveText(drive), DriveRoot(drive));
    // The previous choice stays selected if its root is still listed; otherwise the first drive is
    // taken, or none when the list is empty.
    int index = previous.isEmpty() ? -1 : drives_->findData(previous);
    if (index < 0 && drives_->count() > 0) index = 0;
    drives_->setCurrentIndex(index);
  }

  // A run's drive is matched on its first two characters, case-insensitively, so "e:" and "E:\"
  // match.
  if (running_ && !runRoot_.isEmpty()) {
    bool present = false;
    for (const QString& drive : drives) {
      present = present || drive.left(2).compare(runRoot_.left(2), Qt::CaseInsensitive) == 0;
    }
    if (!present) run_->CardGone();  // transfers and installations stop
  }

  drives_->setFocus();
  // From here SetSerials stops deferring to the drive list.
  ready_ = true;
  if (running_) {
    // The run keeps its card; the new list is taken once the run is over.
    readAfterRun_ = true;
    return;
  }
  TakeChosenDrive();
}

// Only called with no run active: from SetDriveList, and from OnRunEnded after running_ is
// cleared.
void CUpdateDlg::TakeChosenDrive() {
  const QString chosen = SelectedRoot();
  // A plain string compare of roots; any change, including to or from empty, counts.
  const bool changed = chosen != cardRoot_;
  if (changed) {
    // What the page showed was the card that went: none of it stays offered.
    if (!cardRoot_.isEmpty()) ForgetCard();
    cardRoot_ = chosen;
    if (CInstalledDlg* installed = context_.main ? context_.main->InstalledPage() : nullptr) {
      installed->SetCardRoot(cardRoot_);
    }
  }
  if (drives_->count() == 0) {
    // No card, no tool to update.
    products_->clear();
    RefreshSelected(false);
    return;
  }
  if (changed) {
    // Nobody picked this drive: its serial is read without leaving a trace on it.
    FollowCard(PeekCardSerial(cardRoot_).serial);
  } else if (products_->count() == 0 && !serials_.isEmpty() && !foreignCard_) {
    // A card is back after the selector was emptied: offer the tools again.
    FillProductSelector(serials_);
    // The read below then rebuilds the catalogue even if the inventory did not change.
    refreshAfterRead_ = true;
  }
  ReadChosenCard();
}

// Clearing catalogueInventory_ makes the next SetPackages count as changed.
void CUpdateDlg::ForgetCard() {
  catalogue_->Clear();
  catalogueInventory_.reset();
  button_->setEnabled(false);
  description_->clear();
  if (CInstalledDlg* installed = context_.main ? context_.main->InstalledPage() : nullptr) {
    installed->SetCardRoot(QString());
  }
}

// Trimmed, case-insensitive match against every product record of the account.
bool CUpdateDlg::IsAccountTool(const QString& serial) const {
  for (const ProductRecord& product : context_.products) {
    if (product.serialNumber.trimmed().compare(serial.trimmed(), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

void CUpdateDlg::FollowCard(const QString& serial) {
  // Both flags start over for each card; the read that follows rebuilds the catalogue unless the
  // card turns out to be another account's.
  foreignCard_ = false;
  refreshAfterRead_ = true;
  if (serial.isEmpty()) {
    // A blank card takes any of the tools.
    if (products_->count() == 0 && !serials_.isEmpty()) FillProductSelector(serials_);
    return;
  }
  if (!IsAccountTool(serial)) {
    foreignCard_ = true;
    // SetPackages then stops before refreshing, since foreignCard_ is set.
    refreshAfterRead_ = false;
    products_->clear();
    catalogue_->Clear();
    catalogueInventory_.reset();
    button_->setEnabled(false);
    SetStatusText(TxArg(text_keys::kCardOfUnknownTool, cardRoot_.left(2), serial));
    return;
  }
  // The card's serial is compared untrimmed against the trimmed known serials; an unknown one is
  // appended so it can be selected.
  bool offered = false;
  for (const QString& known : serials_) {
    offered = offered || known.trimmed().compare(serial, Qt::CaseInsensitive) == 0;
  }
  if (!offered) serials_.append(serial);
  FillProductSelector(serials_);
  // Selects the card's tool without emitting selection signals; with duplicate serials the last
  // match ends up selected.
  for (int i = 0; i < products_->count(); ++i) {
    if (products_->itemText(i).trimmed().compare(serial, Qt::CaseInsensitive) == 0) {
      const QSignalBlocker block(products_);
      products_->setCurrentIndex(i);
    }
  }
}

// Does nothing without a chosen card or a main window.
void CUpdateDlg::ReadChosenCard() {
  if (!cardRoot_.isEmpty() && context_.main) context_.main->ReadCard(cardRoot_);
}

void CUpdateDlg::SetPackages(const PackageList& packages) {
  if (running_) {
    // The job keeps its own view of the card while it runs.
    readAfterRun_ = true;
    return;
  }
  // The installed list is taken even for a foreign card; only the catalogue refresh is skipped.
  catalogue_->Installed().Assign(packages);
  if (foreignCard_) return;  // nothing is offered for another account's tool
  // Changed when no inventory was kept yet or the new one differs; e.g. a second read with the
  // same packages and no read awaited refreshes nothing.
  const bool changed = !catalogueInventory_ || *catalogueInventory_ != packages;
  if (!refreshAfterRead_ && !changed) return;
  refreshAfterRead_ = false;
  catalogueInventory_ = packages;
  RefreshSelected(true);
}

void CUpdateDlg::RefreshSelected(bool force) {
  // Refreshes for the selector's current position, -1 when it is empty.
  catalogue_->RefreshCatalogue(products_->currentIndex(), force, QString());
}

// --- the user's actions ---

void CUpdateDlg::OnProductChosen(int index) {
  // During a run the selector holds only the running tool, so a choice is ignored.
  if (running_) return;
  catalogue_->RefreshCatalogue(index, false, QString());
}

void CUpdateDlg::OnDriveChosen(int index) {
  // An activation with no item (index -1) is ignored, as is any choice during a run.
  if (running_ || index < 0) return;
  cardRoot_ = drives_->itemData(index).toString();
  // Clears an earlier message such as the one for another tool's card.
  SetStatusText(QString());
  if (CInstalledDlg* installed = context_.main ? context_.main->InstalledPage() : nullptr) {
    installed->SetCardRoot(cardRoot_);
  }
  // The user picked it: the card is identified, and the tool selector follows it.
  FollowCard(context_.main ? context_.main->IdentifyCard(cardRoot_) : PeekCardSerial(cardRoot_).serial);
  // The read that follows reaches SetPackages, where refreshAfterRead_ rebuilds the catalogue.
  ReadChosenCard();
}

void CUpdateDlg::OnRowClicked(int row, int column) {
  // A click on the version opens its drop-down and empties the cell meanwhile; the choice
  // brings its own description (0x0B80).
  if (column == kColumnVersion && list_->EditRow() == row) return;
  // Any other click shows the text the catalogue builds for that row.
  SetDescription(catalogue_->BuildUpdateInfoText(row));
}

void CUpdateDlg::OnVersionChosen(int row) {
  // Version choices during a run, or for rows not in the list, are dropped.
  if (running_ || row < 0 || row >= list_->RowCount()) return;
  catalogue_->OnVersionChosen(row);
}

void CUpdateDlg::OnStartStop() {
  // During a run the button is the stop button; the caption goes back at once, but running_ stays
  // set until OnRunEnded takes the end.
  if (running_) {
    if (run_->Active()) {
      run_->Stop();
      button_->SetCaption(startCaption_);
      button_->update();
    }
    return;
  }

  runRows_.clear();
  const std::vector<int> ticked = list_->CheckedRows();
  // Without a card there is nowhere to install to.
  if (ticked.empty() || drives_->currentIndex() < 0) {
    // With nothing ticked or no drive, the button refreshes the download base instead of starting
    // a run.
    RefreshDownloadBase();
    return;
  }

  // The question names the package of the first ticked row; any answer but yes cancels.
  if (catalogue_->ConfirmBeforeUpdate()) {
    const QString question = Tx(text_keys::kConfirmMakeChange) + QStringLiteral("\n\n") +
                             list_->ItemText(ticked.front(), kColumnName);
    if (platform::MessageBoxes().Show(question, kCaption,
                                      platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
      return;
    }
  }

  // The button stays disabled with the stop caption until RunStarted enables it.
  button_->SetCaption(stopCaption_);
  button_->setEnabled(false);
  button_->update();

  // The run is bound to this root; drive changes during the run only set readAfterRun_.
  runRoot_ = SelectedRoot();
  cardRoot_ = runRoot_;
  CInstalledDlg* installed = context_.main ? context_.main->InstalledPage() : nullptr;
  if (installed) {
    installed->SetCardRoot(cardRoot_);
    installed->SetUpdateRunning(true);
  }

  // Remembered so OnRunEnded can reselect the same position.
  runIndex_ = products_->currentIndex();
  const QString serialText = products_->currentText();
  refreshAfterRun_ = false;
  readAfterRun_ = false;
  progress_->setValue(0);
  // Set before Start, so whatever Start sets off already finds a run in progress.
  running_ = true;
  const RunStart started = run_->Start({runRoot_, serialText, ticked});
  // Any other result undoes the page's run state and leaves the selectors as they were.
  if (started != RunStart::kStarted) {
    running_ = false;
    if (installed) installed->SetUpdateRunning(false);
    ShowStartCaption();
    if (started == RunStart::kOtherToolsCard) {
      // The card was changed behind the page's back: it is another tool's.
      SetStatusText(TxArg(text_keys::kCardOfOtherTool, runRoot_.left(2),
                          PeekCardSerial(runRoot_).serial, serialText.trimmed()));
    }
    return;
  }
  // The rows the progress bar averages over.
  runRows_ = run_->Rows();
  // Only the tool being updated stays selectable, so the catalogue stays as it is.
  const QSignalBlocker block(products_);
  products_->clear();
  products_->addItem(serialText);
  products_->setCurrentIndex(0);
}

// --- the run ---

void CUpdateDlg::OnRunEnded(const RunResult& result) {
  if (!running_) return;
  // Joins the run's threads before the page reads the final row states.
  run_->Wait();
  UpdateRunProgress();
  status_->setText(RunEndText(result));
  list_->viewport()->update();
  update();
  if (result.handedOver) {
    // The updater program takes over: the main window closes.
    if (QWidget* top = window(); top && top != this) top->close();
  } else {
    // Selectors and button come back only when the page stays open.
    products_->setEnabled(true);
    drives_->setEnabled(true);
    ShowStartCaption();
  }
  // Cleared before the deferred work below, so that work is not put off again.
  running_ = false;
  {
    const QSignalBlocker block(products_);
    products_->clear();
    for (const QString& serial : serials_) products_->addItem(serial);
    // E.g. runIndex_ 1 with three serials selects the second; a position past the end selects
    // none.
    products_->setCurrentIndex(runIndex_ < products_->count() ? runIndex_ : -1);
  }
  if (CInstalledDlg* installed = context_.main ? context_.main->InstalledPage() : nullptr) {
    installed->SetUpdateRunning(false);
  }
  // A refresh reported during the run is done now, forced.
  if (refreshAfterRun_) {
    refreshAfterRun_ = false;
    catalogue_->RefreshCatalogue(products_->currentIndex(), true, QString());
  }
  if (result.cardRemoved) {
    // The run's failure stays in view: the lists of the card that went are emptied, and no
    // other drive is read until the user picks one.
    readAfterRun_ = false;
    // The card is forgotten and cardRoot_ emptied, so TakeChosenDrive later counts any drive as a
    // change.
    ForgetCard();
    cardRoot_.clear();
    if (drives_->count() == 0) products_->clear();
  }
  // A drive list or read that arrived during the run is taken now.
  if (readAfterRun_) {
    readAfterRun_ = false;
    TakeChosenDrive();
  }
  // Emitted last, once the page's state is settled.
  emit RunEnded();
}

// Each run row adds RowShare of its state, and the sum is averaged and rounded: rows with shares
// 1.0 and 0.5 give 1000*1.5/2 + 0.5 = 750.5, so 750.
void CUpdateDlg::UpdateRunProgress() {
  // Cleared first so the next RowChanged queues another update.
  progressQueued_ = false;
  if (runRows_.empty()) return;
  double done = 0.0;
  for (const int row : runRows_) done += RowShare(run_->State(row));
  progress_->setValue(static_cast<int>(kProgressRange * done / static_cast<double>(runRows_.size()) + 0.5));
}

void CUpdateDlg::SetNoticeHook(std::function<void(const JobNotice&)> hook) {
  noticeHook_ = std::move(hook);
}

// The hook runs on the posting thread before the notice is queued; the notice goes to the back of
// notices_ and a window message with its id is posted, one message per notice.
void CUpdateDlg::Notice(const JobNotice& notice) {
  if (noticeHook_) noticeHook_(notice);
  {
    std::lock_guard lock(noticeMutex_);
    notices_.push_back(notice);
  }
  PostWindowMessage(this, notice.message);
}

bool CUpdateDlg::event(QEvent* event) {
  const auto* message = WindowMessageEvent::From(event);
  if (!message) return QWidget::event(event);
  switch (message->message()) {
    // wParam carries the row whose version was chosen.
    case msg::kVersionChoiceChanged:
      OnVersionChosen(static_cast<int>(message->wParam()));
      return true;
    case msg::kInstallStarting:
    case msg::kInstalled:
    // Each of these messages takes the oldest queued notice, and that notice's own message id
    // decides the handler, so notices are handled in posting order.
    case msg::kRefreshList: {
      JobNotice notice;
      {
        std::lock_guard lock(noticeMutex_);
        // With nothing queued, the message is consumed and ignored.
        if (notices_.empty()) return true;
        notice = std::move(notices_.front());
        notices_.pop_front();
      }
      if (notice.message == msg::kInstallStarting) OnInstallStarting(notice);
      else if (notice.message == msg::kInstalled) OnInstalled(notice);
      else if (notice.message == msg::kRefreshList) OnRefreshList();
      return true;
    }
    default:
      return QWidget::event(event);
  }
}

void CUpdateDlg::OnInstallStarting(const JobNotice& notice) {
  CInstalledDlg* installed = context_.main ? context_.main->InstalledPage() : nullptr;
  // The package leaves the installed page before its installation starts.
  if (installed) installed->RemoveInstalledPackage(notice.name, InstalledDisplayName(notice.name));
}

void CUpdateDlg::OnInstalled(const JobNotice& notice) {
  CInstalledDlg* installed = context_.main ? context_.main->InstalledPage() : nullptr;
  if (!installed) return;
  // A single top folder, or none, is added as one package under the notice's name.
  if (notice.topFolders.size() < 2) {
    installed->AddInstalledPackage(notice.name, notice.version);
    return;
  }
  // An archive that filled several top folders: each is a package of its own.
  const QString parent = notice.name.left(notice.name.lastIndexOf(u'\\') + 1);
  for (const QString& folder : notice.topFolders) {
    const QString version = card::ReadFirstNonEmptyLine(
        platform::NativePath(parent + folder + QStringLiteral("\\version.txt")));
    installed->AddInstalledPackage(parent + folder, version);
  }
}

void CUpdateDlg::OnRefreshList() {
  // The tool's software changed: once the run is taken back, the list is built anew.
  if (running_) {
    refreshAfterRun_ = true;
    return;
  }
  // Not running: the current tool's list is rebuilt at once, forced.
  catalogue_->RefreshCatalogue(products_->currentIndex(), true, QString());
}

bool CUpdateDlg::eventFilter(QObject* watched, QEvent* event) {
  // During a run every mouse press, release and double click on the list, its viewport and the
  // header viewport is swallowed, as is Space on the list; wheel and other keys pass.
  if (running_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return true;
      case QEvent::KeyPress:
        if (watched == list_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) return true;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- ICatalogueView ---

QString CUpdateDlg::LoginName() const {
  // Falls back to the account name when no login name is set.
  return context_.loginName.isEmpty() ? context_.accountName : context_.loginName;
}

// These ICatalogueView calls go through OnGui so the catalogue may call them from any thread.
void CUpdateDlg::SetUpdateButtonEnabled(bool enabled) {
  OnGui([this, enabled] { button_->setEnabled(enabled); });
}

// Also enables the button, which a stop or failed start may have left disabled.
void CUpdateDlg::ShowStartCaption() {
  OnGui([this] {
    button_->SetCaption(startCaption_);
    button_->setEnabled(true);
    button_->update();
  });
}

void CUpdateDlg::SetStatusText(const QString& text) {
  OnGui([this, text] { status_->setText(text); });
}

void CUpdateDlg::SetDescription(const QString& text) {
  // Line breaks are turned into "\n" for the text box; the lambda holds its own copy of the text.
  OnGui([this, text] { description_->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))); });
}

// Rebuilds each item's text from its root; widgets are touched directly, so this runs on the GUI
// thread only, reached from the run through CardSpaceChanged.
void CUpdateDlg::RefreshFreeSpace() {
  for (int i = 0; i < drives_->count(); ++i) drives_->setItemText(i, DriveText(drives_->itemData(i).toString()));
}

void CUpdateDlg::FocusList() {
  OnGui([this] { list_->setFocus(); });
}

void CUpdateDlg::ProductSoftwareChanged(const QString& serialText, const QString& make) {
  OnGui([this, serialText, make] {
    if (context_.main) context_.main->ProductSoftwareChanged(serialText, make);
  });
}

// --- IRunView ---

void CUpdateDlg::RunStarted(const std::vector<int>&) {
  // Re-enables the button OnStartStop disabled, now as the stop button, and locks both selectors
  // for the run.
  OnGui([this] {
    products_->setEnabled(false);
    drives_->setEnabled(false);
    button_->SetCaption(stopCaption_);
    button_->setEnabled(true);
    button_->update();
  });
}

// k and n go to the status text; the package's row is scrolled into view.
void CUpdateDlg::PackageStarted(int row, int k, int n, const QString& description) {
  SetStatusText(DownloadingStatusText(k, n));
  SetDescription(description);
  OnGui([this, row] {
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) list_->scrollToItem(item, QAbstractItemView::EnsureVisible);
  });
}

void CUpdateDlg::RowChanged(int, const RowState&) {
  // One pending update of the bar is enough however many blocks arrive meanwhile.
  if (progressQueued_.exchange(true)) return;
  OnGui([this] {
    // A run taken back meanwhile keeps its final bar from OnRunEnded.
    if (running_) UpdateRunProgress();
    progressQueued_ = false;
  });
}

void CUpdateDlg::CardSpaceChanged() {
  OnGui([this] { RefreshFreeSpace(); });
}

void CUpdateDlg::DownloadsEnded(int outcome) {
  // Only outcome 0 gets its own status text; others leave the status as it is.
  if (outcome == 0) SetStatusText(DownloadsDoneStatusText());
}

void CUpdateDlg::RunEndedWith(const RunResult& result) {
  // 0x0870 comes first, so the list is rebuilt once the run is taken back.
  if (result.softwareChanged && !result.handedOver) Notice({msg::kRefreshList, {}, {}, {}});
  // The result is copied into the queued call, which runs OnRunEnded on the GUI thread.
  QMetaObject::invokeMethod(this, [this, result] { OnRunEnded(result); }, Qt::QueuedConnection);
}
