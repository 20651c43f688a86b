/*
 * Runs the main window once signed in. The constructor builds the two update sub-tab buttons and
 * arms a single-shot timer. The first show starts that timer, and RunFirstScan then scans drives,
 * starts the drive watcher, loads the account's tools, identifies a lone card and creates the
 * pages exactly once. Drive events from the watcher thread and inventories from the card-reading
 * thread are handed to the GUI thread with queued calls, so MainContext is written there only.
 * Tabs map to page groups (tab 0 to group 1, tab t to t + 2), and the tab strip is painted and
 * hit-tested mirrored in a right-to-left window.
 */
#include "ui/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStorageInfo>

#include <algorithm>

#include "card/inventory.h"
#include "config/config.h"
#include "platform/paths.h"
#include "platform/window_message.h"
#include "service/my_soap.h"
#include "service/records.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"
#include "ui/message_box_qt.h"
#include "ui/pages/feedback_page.h"
#include "ui/pages/installed_page.h"
#include "ui/pages/print_page.h"
#include "ui/pages/update_page.h"
#include "ui/pages/userinfo_page.h"
#include "update/run_flags.h"
#include "update/self_update.h"

namespace {

// Indexed by tab number, the same order PaintBackground draws the labels and ClickAt maps clicks.
const char* const kTabLabels[skin::kTabCount] = {text_keys::kTabUpdate,
                                                 text_keys::kTabUserInformation,
                                                 text_keys::kTabFeedback, text_keys::kTabPrint};

// An invalid or not-ready volume answers nullopt, which CheckCacheSpace takes as "leave the cache
// alone".
std::optional<qint64> SystemFreeSpace(const QString& folder) {
  const QStorageInfo storage(folder);
  if (!storage.isValid() || !storage.isReady()) return std::nullopt;
  return storage.bytesFree();
}

}  // namespace

CDovalinkDlg::CDovalinkDlg(QWidget* parent)
    : CSkinDialog(parent, QSize(950, 700), true), freeSpace_(SystemFreeSpace) {
  // Set before any page exists, so pages built later always find a main window in their context.
  context_.main = this;
  setWindowIcon(QIcon(skin::Png(skin::kAppIcon)));
  SetTitleText(WindowTitleText());
  move(0, 0);

  // Both sub-tab buttons sit just under the tab strip; the update one starts in the "on" picture,
  // matching showInstalled_ = false.
  updateSubTab_ = new ClrButton(Tx(text_keys::kMainUpdatesSubTab), this);
  updateSubTab_->setObjectName(QString::number(kUpdateSubTabId));
  updateSubTab_->SetStripImage(skin::kSubTabOn);
  ui::Place(updateSubTab_, 8, skin::kTabStripTop + skin::kTabStripHeight + 2, 150, 36);
  updateSubTab_->setFocusPolicy(Qt::NoFocus);
  installedSubTab_ = new ClrButton(Tx(text_keys::kMainInstalledSubTab), this);
  installedSubTab_->setObjectName(QString::number(kInstalledSubTabId));
  installedSubTab_->SetStripImage(skin::kSubTabOff);
  ui::Place(installedSubTab_, 160, skin::kTabStripTop + skin::kTabStripHeight + 2, 150, 36);
  installedSubTab_->setFocusPolicy(Qt::NoFocus);
  connect(updateSubTab_, &QPushButton::clicked, this, [this] { ShowUpdateSubTab(); });
  connect(installedSubTab_, &QPushButton::clicked, this, [this] { ShowInstalledSubTab(); });

  cardDrives_.SetObserver(this);
  // Drawn in the middle of the window until RunFirstScan clears it.
  statusText_ = Tx(text_keys::kLookingForCard);

  firstScanTimer_.setSingleShot(true);
  firstScanTimer_.setInterval(kFirstScanDelayMs);
  connect(&firstScanTimer_, &QTimer::timeout, this, [this] { RunFirstScan(); });
}

CDovalinkDlg::~CDovalinkDlg() {
  // The watcher stops first so no further drive events queue rescans. The card reader is joined
  // next because its thread captures this, and only then is the observer detached.
  if (watcher_) watcher_->Stop();
  WaitForCardRead();
  cardDrives_.SetObserver(nullptr);
}

QString CDovalinkDlg::WindowTitleText() const {
  return SelfUpdateToolName() + QStringLiteral("  ") + OwnClientVersion();
}

void CDovalinkDlg::SetSignIn(const QByteArray& displayNameUtf8, const QString& password,
                             const QByteArray& loginNameUtf8) {
  // Both empty marks the window as not signed in, and the title then gets the not-signed-in suffix
  // in PaintBackground.
  if (displayNameUtf8.isEmpty() && password.isEmpty()) {
    context_.signedIn = false;
    update();
    return;
  }
  context_.signedIn = true;
  context_.accountNameUtf8 = displayNameUtf8;
  context_.accountName = QString::fromUtf8(displayNameUtf8);
  // The password as typed, not through the language's code page, which may not hold it.
  context_.accountPassword = password;
  // An empty login name falls back to the display name, so loginName is empty only when both are.
  context_.loginName =
      QString::fromUtf8(loginNameUtf8.isEmpty() ? displayNameUtf8 : loginNameUtf8);
  update();
}

void CDovalinkDlg::showEvent(QShowEvent* event) {
  CSkinDialog::showEvent(event);
  // Only the first show starts the timer; hiding and showing the window again never rescans.
  if (!firstScanStarted_) {
    firstScanStarted_ = true;
    firstScanTimer_.start();
  }
}

void CDovalinkDlg::RunFirstScan() {
  // Stopping the timer and setting the flag makes a direct call (as from a test) count as the
  // first scan, and the PagesCreated check turns any later call into a no-op.
  firstScanTimer_.stop();
  firstScanStarted_ = true;
  if (PagesCreated()) return;

  ScanDrives();
  watcher_ = std::make_unique<platform::DriveWatcher>(*this);
  if (!watcher_->Start()) ShowMessage(Tx(text_keys::kCannotWatchCards));

  // The account's tools are loaded and the card identified only when signed in. A card is
  // identified only when exactly one drive is present, since with two the choice is left to the
  // user.
  if (context_.signedIn) {
    LoadAccountProducts();
    if (context_.drives.size() == 1) {
      const QString root = context_.drives.front();
      cardDrives_.IdentifyCard(root);
      context_.knownSerials = cardDrives_.KnownSerials();
      // Pending deletions are applied only for a non-empty root.
      if (!root.isEmpty()) ApplyPendingDeletions(root);
    }
  }

  CreatePages();
  CheckCacheSpace();

  // When no card serial is known yet, the serials of the account's tools are offered instead, in
  // reply order.
  SerialList serials = context_.knownSerials;
  if (serials.isEmpty()) {
    for (const ProductRecord& product : context_.products) serials.append(product.serialNumber);
  }
  update_->SetSerials(serials);
  feedback_->SetProducts(context_.products);
  update_->SetDriveList(DriveList(context_.drives));

  // Clearing the status text and repainting removes the "looking for card" message now that the
  // pages are up.
  statusText_.clear();
  update();
}

void CDovalinkDlg::ScanDrives() {
  cardDrives_.ScanDrives();
  // Identifying cards during the scan can add serials, so the context's copy is refreshed after
  // each scan.
  context_.knownSerials = cardDrives_.KnownSerials();
}

void CDovalinkDlg::OnDriveList(const DriveList& drives) {
  context_.drives = drives;
  if (update_) update_->SetDriveList(drives);
}

void CDovalinkDlg::OnDriveArrival(const platform::RemovableDrive&) {
  // Called on the watcher's thread; the rescan is queued to the GUI thread, and the drive itself
  // is ignored because the whole list is rebuilt.
  QMetaObject::invokeMethod(this, [this] { ScanDrives(); }, Qt::QueuedConnection);
}

void CDovalinkDlg::OnDriveRemoval(const platform::RemovableDrive&) {
  QMetaObject::invokeMethod(this, [this] { ScanDrives(); }, Qt::QueuedConnection);
}

void CDovalinkDlg::LoadAccountProducts() {
  CMySoap soap;
  soap.UserProductInfo(context_.accountNameUtf8.toStdString());
  // Code 2 means no tool is registered. Any failing or unknown code returns before the product
  // list is touched, so earlier products stay.
  switch (soap.msgCode) {
    case -1: ShowMessage(Tx(text_keys::kToolsNotLoaded)); return;
    case 0: ShowMessage(soap.message); return;
    case 2: ShowMessage(Tx(text_keys::kNoToolRegistered)); return;
    case 1: break;
    default: return;
  }
  context_.products = ReadProductList(soap.message);

  // The service sends each tool's product id and change-software flag beside what the list
  // reader takes; the feedback page and the catalogue use them.
  context_.productIds.clear();
  context_.changeSoftware.clear();
  std::vector<std::map<QString, QString>> records;
  const QString& text = soap.message;
  // The two characters at each end are dropped before splitting: a 10-character reply keeps the 6
  // characters from index 2 to 7. Records are then split on "},{", fields on "," and key from
  // value on ":".
  if (text.size() > 4) {
    ReadRecordList(text.mid(2, text.size() - 4),
                   {QStringLiteral("},{"), QStringLiteral(","), QStringLiteral(":")}, records);
  }
  for (const auto& fields : records) {
    const auto name = fields.find(QStringLiteral("product_name"));
    const auto id = fields.find(QStringLiteral("product_id"));
    const auto serial = fields.find(QStringLiteral("serial_number"));
    const auto change = fields.find(QStringLiteral("change_software"));
    // Only the first id seen for a product name is kept; a later record with the same name does
    // not overwrite it.
    if (name != fields.end() && id != fields.end() && !context_.productIds.count(name->second)) {
      context_.productIds[name->second] = LeadingInt(id->second);
    }
    // The change-software flag is keyed by serial text; a record without the field counts as 0,
    // and a repeated serial takes the last record's value.
    if (serial != fields.end()) {
      context_.changeSoftware[serial->second] =
          change != fields.end() ? LeadingInt(change->second) : 0;
    }
  }
}

void CDovalinkDlg::CreatePages() {
  // With the 950 x 700 window the pages span x = 2 to 948; the installed page runs from y = 180
  // and the others from y = 140, all down to y = 680.
  const QRect client = rect();
  const int left = client.left() + 2;
  const int width = client.width() - 4;

  update_ = new CUpdateDlg(context_, this);  // places itself
  installed_ = new CInstalledDlg(context_, this);
  ui::Place(installed_, left, client.top() + 180, width, client.height() - 200);
  userinfo_ = new CUserinfoDlg(context_, this);
  feedback_ = new CFeedbackDlg(context_, this);
  print_ = new CPrintDlg(context_, this);
  for (QWidget* page : {static_cast<QWidget*>(userinfo_), static_cast<QWidget*>(feedback_),
                        static_cast<QWidget*>(print_)}) {
    ui::Place(page, left, client.top() + 140, width, client.height() - 160);
    page->hide();
  }
  installed_->hide();
  update_->hide();
  // Every page starts hidden, then only the current tab's group is shown: tab 0 shows group 1, tab
  // 2 shows group 4.
  ShowGroup(currentTab_ == 0 ? int(kGroupUpdate) : currentTab_ + 2, true);
}

void CDovalinkDlg::SetFreeSpaceQuery(std::function<std::optional<qint64>(const QString&)> query) {
  // An empty function restores the real volume query, so freeSpace_ is never empty.
  freeSpace_ = query ? std::move(query) : SystemFreeSpace;
}

void CDovalinkDlg::CheckCacheSpace() {
  const std::optional<qint64> free = freeSpace_(ProgramFolder());
  // Bytes become MiB by dividing by 2^20: 1.5 GiB free is 1536 MiB, below 2048, so the Update
  // folder is emptied. Unknown space, or 2048 MiB or more, leaves it alone.
  if (!free || *free / (qint64(1) << 20) >= kMinimumCacheSpaceMiB) return;
  const QString update = platform::NativePath(QStringLiteral("Update"));
  QDir(update).removeRecursively();  // links inside are removed, never followed
  // The folder is recreated empty so the downloads that follow still find it.
  QDir().mkpath(update);
}

std::optional<int> CDovalinkDlg::ProductIdOf(const QString& productName) const {
  const auto it = context_.productIds.find(productName);
  if (it == context_.productIds.end()) return std::nullopt;
  return it->second;
}

void CDovalinkDlg::ProductSoftwareChanged(const QString& serialText, const QString& make) {
  // Zeroing the flag means the tool's software change is no longer allowed in this run.
  context_.changeSoftware[serialText] = 0;
  for (ProductRecord& product : context_.products) {
    // The " - make" suffix is added once: "X431" with make "Ford" becomes "X431 - Ford", a second
    // call leaves it as it is, and an empty make changes no label.
    if (product.serialNumber == serialText && !make.isEmpty() &&
        !product.label.endsWith(QStringLiteral(" - ") + make)) {
      product.label += QStringLiteral(" - ") + make;
    }
  }
  update();
}

QString CDovalinkDlg::IdentifyCard(const QString& root) {
  // Identifying may add the card's serial, so the context's list is refreshed before returning.
  const QString serial = cardDrives_.IdentifyCard(root);
  context_.knownSerials = cardDrives_.KnownSerials();
  return serial;
}

void CDovalinkDlg::ReadCard(const QString& root) {
  // A previous read is joined first; assigning a new thread to a still-joinable std::thread would
  // terminate the program.
  WaitForCardRead();
  cardReader_ = std::thread([this, root] {
    // The inventory is read on the worker thread, and OnCardRead then runs queued on the GUI
    // thread, keeping context writes on that thread.
    auto inventory = std::make_shared<CardInventory>(ReadInventory(root));
    QMetaObject::invokeMethod(this, [this, inventory] { OnCardRead(*inventory); },
                              Qt::QueuedConnection);
  });
}

void CDovalinkDlg::WaitForCardRead() {
  if (cardReader_.joinable()) cardReader_.join();
}

void CDovalinkDlg::OnCardRead(const CardInventory& inventory) {
  context_.packages = inventory.packages;
  context_.backups = inventory.backups;
  // A read can finish before CreatePages runs, so each page is checked for null before it gets the
  // inventory.
  if (update_) update_->SetPackages(context_.packages);
  if (installed_) installed_->SetPackages(context_.packages);
  if (print_) print_->SetBackups(context_.backups);
}

QWidget* CDovalinkDlg::PageOfGroup(int group) const {
  switch (group) {
    // The update group's page depends on which sub-tab is active.
    case kGroupUpdate: return showInstalled_ ? static_cast<QWidget*>(installed_) : update_;
    case kGroupUserinfo: return userinfo_;
    case kGroupFeedback: return feedback_;
    case kGroupPrint: return print_;
    default: return nullptr;
  }
}

void CDovalinkDlg::ShowGroup(int group, bool show) {
  // The update group also shows or hides both sub-tab buttons. Any group other than the four known
  // ones (group 2, say) is ignored.
  if (group == kGroupUpdate) {
    updateSubTab_->setVisible(show);
    installedSubTab_->setVisible(show);
  } else if (group != kGroupUserinfo && group != kGroupFeedback && group != kGroupPrint) {
    return;
  }
  if (QWidget* page = PageOfGroup(group)) page->setVisible(show);
}

void CDovalinkDlg::ShowUpdateSubTab() {
  // Already on the update sub-tab: nothing to swap. The button pictures follow the visible page.
  if (!showInstalled_) return;
  if (installed_) installed_->hide();
  if (update_) update_->show();
  showInstalled_ = false;
  updateSubTab_->SetStripImage(skin::kSubTabOn);
  installedSubTab_->SetStripImage(skin::kSubTabOff);
  updateSubTab_->update();
  installedSubTab_->update();
}

void CDovalinkDlg::ShowInstalledSubTab() {
  // Already on the installed sub-tab: nothing to swap.
  if (showInstalled_) return;
  if (update_) update_->hide();
  if (installed_) installed_->show();
  showInstalled_ = true;
  updateSubTab_->SetStripImage(skin::kSubTabOff);
  installedSubTab_->SetStripImage(skin::kSubTabOn);
  updateSubTab_->update();
  installedSubTab_->update();
}

void CDovalinkDlg::SelectTab(int tab) {
  // Out-of-range tabs are clamped (7 becomes the last tab, -1 becomes tab 0), and only the strip
  // is repainted.
  tab = std::clamp(tab, 0, skin::kTabCount - 1);
  if (tab == currentTab_) return;
  auto groupOf = [](int t) { return t == 0 ? int(kGroupUpdate) : t + 2; };
  ShowGroup(groupOf(currentTab_), false);
  ShowGroup(groupOf(tab), true);
  currentTab_ = tab;
  update(0, skin::kTabStripTop, width(), skin::kTabStripHeight);
}

void CDovalinkDlg::ClickAt(const QPoint& position, const QPointF& global) {
  // Nothing reacts before the update page is ready.
  if (!update_ || !update_->IsReady()) return;
  if (position.y() >= skin::kTabStripTop &&
      position.y() < skin::kTabStripTop + skin::kTabStripHeight) {
    // Tabs run from the leading edge: from the right in a mirrored window.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 - position.x() : position.x();
    SelectTab(std::clamp(x / skin::kTabWidth, 0, skin::kTabCount - 1));
    return;
  }
  // Any click outside the strip starts a window drag, since the window draws its own title bar.
  BeginDrag(global);
}

void CDovalinkDlg::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects tabs or drags; other buttons go to the base dialog.
  if (event->button() != Qt::LeftButton) {
    CSkinDialog::mousePressEvent(event);
    return;
  }
  ClickAt(event->position().toPoint(), event->globalPosition());
  event->accept();
}

bool CDovalinkDlg::event(QEvent* event) {
  if (const auto* message = WindowMessageEvent::From(event)) {
    if (message->message() == msg::kPageSwitch) {
      // lParam names the group being left and wParam the group to show, so the old page is hidden
      // first.
      ShowGroup(int(message->lParam()), false);
      ShowGroup(int(message->wParam()), true);
      return true;
    }
  }
  return CSkinDialog::event(event);
}

void CDovalinkDlg::PaintTabStrip(QPainter& painter) const {
  const QPixmap strip = skin::Png(skin::TabStrip(currentTab_));
  const QRect bounds(0, skin::kTabStripTop, width(), skin::kTabStripHeight);
  if (layoutDirection() == Qt::LeftToRight || strip.isNull()) {
    painter.drawPixmap(bounds, strip);
    return;
  }
  // Mirrored: each tab cell (icon and all) keeps its picture and moves to its mirrored place;
  // the empty rest of the strip goes to the left.
  const double scaleX = double(strip.width()) / bounds.width();
  // The strip has kTabCount + 1 cells: one per tab plus the rest of the strip, which is skipped
  // when the tabs already fill the width.
  for (int cell = 0; cell <= skin::kTabCount; ++cell) {
    const int left = cell * skin::kTabWidth;
    const int cellWidth = cell < skin::kTabCount ? skin::kTabWidth : bounds.width() - left;
    if (cellWidth <= 0) continue;
    const QRect target = ui::Visual(this, QRect(left, bounds.top(), cellWidth, bounds.height()));
    const QRectF source(left * scaleX, 0, cellWidth * scaleX, strip.height());
    painter.drawPixmap(QRectF(target), strip, source);
  }
}

void CDovalinkDlg::PaintBackground(QPainter& painter) {
  const int w = width();
  painter.fillRect(rect(), skin::Amber());
  painter.drawPixmap(QRect(0, 0, w, kTitleBarHeight), skin::Png(skin::kTitleBar));

  QString title = WindowTitleText();
  // The not-signed-in suffix follows SetSignIn's state, and SetSignIn repaints whenever it
  // changes.
  if (!context_.signedIn)
    title += QStringLiteral(" (") + Tx(text_keys::kNotSignedIn) + QStringLiteral(")");
  painter.setFont(UiFont24());
  painter.setPen(skin::Ink());
  painter.drawText(ui::Visual(this, QRect(10, 8, w - 100, kTitleBarHeight - 8)),
                   Qt::AlignLeft | Qt::AlignTop, title);
  PaintTabStrip(painter);

  if (!statusText_.isEmpty()) {
    painter.setFont(UiFont32());
    painter.setPen(skin::Ink());
    painter.drawText(QRect(0, 250, w, 380), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     statusText_);
  }

  painter.setFont(UiFont16());
  painter.setPen(Qt::white);
  // Each label is centred in its tab cell, and that cell is mirrored the same way the strip
  // picture is.
  for (int tab = 0; tab < skin::kTabCount; ++tab) {
    painter.drawText(ui::Visual(this, QRect(tab * skin::kTabWidth,
                                            skin::kTabStripTop + skin::kTabLabelTop,
                                            skin::kTabWidth, skin::kTabLabelHeight)),
                     Qt::AlignCenter | Qt::TextSingleLine, Tx(kTabLabels[tab]));
  }
}

void CDovalinkDlg::reject() {
  // While an update runs, closing needs a confirmation; answering No keeps the window open.
  if (UpdateInProgress.load() &&
      ShowMessage(Tx(text_keys::kUpdateRunningQuit),
                  platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDNO) {
    return;
  }
  CSkinDialog::reject();
}
