#pragma once
// Shared set-up of the update and installed page tests: a program folder with the build's text
// library and default settings pointed at the devserver, a card written by the card builder and
// registered as the simulated drive T:, the drive table reading only that card, a fake clock,
// scripted message boxes, a recording shell, and a host window standing in for the main window:
// it scans the drives, watches them, reads the card on a thread of its own and hands the lists
// to the two pages, as the main window does.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "card/card_drives.h"
#include "card/inventory.h"
#include "card_builder.h"
#include "platform/drive_watcher.h"
#include "platform/drives.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "service/my_soap.h"
#include "service/records.h"
#include "support/devserver_process.h"
#include "support/fake_clock.h"
#include "support/program_folder.h"
#include "support/recording_shell.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/skin.h"
#include "ui/fonts.h"
#include "ui/main_context.h"
#include "ui/pages/installed_page.h"
#include "ui/pages/update_page.h"
#include "ui/screenshot.h"
#include "update/make_aliases.h"
#include "update/run_flags.h"
#include "update/update_list.h"
#include "support/recording_boxes.h"
#include "ui/test_language.h"

// Readable texts in the test output.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace update_pages_test {

using test_support::RecordingBoxes;

// The demo card of scripts/demo with an older BENZ, so that both offered BENZ versions are new.
inline constexpr char kMx808Card[] =
    "device MX80800654321 MX808\n"
    "system V9.00 EN\n"
    "language EN DE\n"
    "make Make\\EOBD V10.00 EN\n"
    "make Make\\BENZ V11.00 EN\n";

// "NAME=VERSION ..." of a map, for failure messages.
inline std::string Describe(const std::map<QString, QString>& map) {
  std::string text;
  for (const auto& [key, value] : map) text += key.toStdString() + "=" + value.toStdString() + " ";
  return text;
}



using test_support::RecordingShell;

// The main window as the pages see it.
class HostWindow final : public QDialog,
                         public IMainWindow,
                         public IDriveListObserver,
                         public platform::IDriveEvents {
 public:
  explicit HostWindow(MainContext context) : context_(std::move(context)) {
    setFixedSize(950, 700);
    context_.main = this;
    drives_.SetObserver(this);
  }
  ~HostWindow() override {
    if (watcher_) watcher_->Stop();
    WaitForCardRead();
    drives_.SetObserver(nullptr);
    delete update_;  // the update page stops a run before the installed page goes
    update_ = nullptr;
  }

  // What the main window's first scan does for the update tab.
  void Open(ICatalogueService* service = nullptr) {
    drives_.ScanDrives();
    watcher_ = std::make_unique<platform::DriveWatcher>(*this);
    watcher_->Start();
    if (context_.drives.size() == 1) drives_.IdentifyCard(context_.drives.front());
    context_.knownSerials = drives_.KnownSerials();
    update_ = new CUpdateDlg(context_, this, service);
    installed_ = new CInstalledDlg(context_, this);
    installed_->setGeometry(2, 180, width() - 4, height() - 200);
    installed_->hide();
    SerialList serials = context_.knownSerials;
    if (serials.isEmpty()) {
      for (const ProductRecord& product : context_.products) serials.append(product.serialNumber);
    }
    update_->SetSerials(serials);
    update_->SetDriveList(context_.drives);
    show();
  }

  void ShowInstalled(bool installed) {
    update_->setVisible(!installed);
    installed_->setVisible(installed);
  }

  CUpdateDlg* Update() const { return update_; }
  CInstalledDlg* Installed() const { return installed_; }
  MainContext& Context() { return context_; }
  int CardReads() const { return reads_.load(); }
  std::vector<std::pair<QString, QString>> SoftwareChanges() const { return changes_; }

  void ScanDrives() {
    drives_.ScanDrives();
    context_.knownSerials = drives_.KnownSerials();
  }

  // IMainWindow
  void ReadCard(const QString& root) override {
    WaitForCardRead();
    reader_ = std::thread([this, root] {
      auto inventory = std::make_shared<CardInventory>(ReadInventory(root));
      QMetaObject::invokeMethod(
          this,
          [this, inventory] {
            context_.packages = inventory->packages;
            context_.backups = inventory->backups;
            if (update_) update_->SetPackages(context_.packages);
            if (installed_) installed_->SetPackages(context_.packages);
            ++reads_;
          },
          Qt::QueuedConnection);
    });
  }
  QString IdentifyCard(const QString& root) override {
    const QString serial = drives_.IdentifyCard(root);
    context_.knownSerials = drives_.KnownSerials();
    return serial;
  }
  std::optional<int> ProductIdOf(const QString&) const override { return std::nullopt; }
  CInstalledDlg* InstalledPage() override { return installed_; }
  void ProductSoftwareChanged(const QString& serialText, const QString& make) override {
    changes_.emplace_back(serialText, make);
    context_.changeSoftware[serialText] = 0;
  }

  // IDriveListObserver
  void OnDriveList(const DriveList& drives) override {
    context_.drives = drives;
    if (update_) update_->SetDriveList(drives);
  }
  // IDriveEvents: on the watcher's thread.
  void OnDriveArrival(const platform::RemovableDrive&) override {
    QMetaObject::invokeMethod(this, [this] { ScanDrives(); }, Qt::QueuedConnection);
  }
  void OnDriveRemoval(const platform::RemovableDrive&) override {
    QMetaObject::invokeMethod(this, [this] { ScanDrives(); }, Qt::QueuedConnection);
  }

  void WaitForCardRead() {
    if (reader_.joinable()) reader_.join();
  }

 protected:
  // A main-window-like backdrop, so screenshots show the pages where users see them.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), skin::Amber());
    QStringList tabs;
    for (const char* key : {"FF0300000000", "FF0300000002", "FF0300000003", "FF0300000004"}) {
      tabs << Tx(key);
    }
    PaintMainWindowFrame(p, width(), tabs);
    const bool installed = installed_ && installed_->isVisible();
    const char* subTabs[] = {"FFEE03000001", "FFEE03000002"};
    for (int i = 0; i < 2; ++i) {
      const QRect button(8 + i * 152, skin::kTabStripTop + skin::kTabStripHeight + 2, 150, 36);
      const QPixmap strip = skin::Png((i == 1) == installed ? skin::kSubTabOn : skin::kSubTabOff);
      p.drawPixmap(button, strip, QRect(0, 0, strip.width() / 4, strip.height()));
      p.setFont(UiFont20());
      p.drawText(button, Qt::AlignCenter, Tx(subTabs[i]));
    }
  }

 private:
  MainContext context_;
  CardDrives drives_;
  std::unique_ptr<platform::DriveWatcher> watcher_;
  CUpdateDlg* update_ = nullptr;
  CInstalledDlg* installed_ = nullptr;
  std::thread reader_;
  std::atomic<int> reads_{0};
  std::vector<std::pair<QString, QString>> changes_;
};

class UpdatePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString programDir = QStringLiteral(TORVANE_PROGRAM_DIR);
    for (const char* cfg : {"Dovalink.cfg", "link.cfg", "upload.cfg"}) {
      const QString target = program_.File(cfg);
      if (QFile::exists(programDir + "/" + cfg) && !QFile::exists(target)) {
        ASSERT_TRUE(QFile::copy(programDir + "/" + cfg, target)) << cfg;
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
      }
    }
    QDir().mkpath(program_.File("Update"));
    ui_test::UseTestLanguage(program_.Path());
    ResetMakeAliasesForTests();

    ASSERT_TRUE(server_.Start()) << server_.Error().toStdString();
    ASSERT_TRUE(server_.ConfigureProgramFolder(program_.Path()));

    // Only the simulated card counts as a removable drive: an empty mount table.
    ASSERT_TRUE(scratch_.isValid());
    QFile mounts(scratch_.filePath("mountinfo"));
    ASSERT_TRUE(mounts.open(QIODevice::WriteOnly));
    mounts.close();
    card_ = scratch_.filePath("card");
    cardsFile_ = program_.File("cards.cfg");
    platform::DriveSources sources;
    sources.mountInfo = scratch_.filePath("mountinfo");
    sources.sysfsRoot = scratch_.filePath("sys");
    sources.cardsFile = cardsFile_;
    platform::SetDriveSources(sources);
  }

  void TearDown() override {
    host_.reset();
    platform::SetDriveSources({});
    ResetMakeAliasesForTests();
  }

  void BuildCard(const QString& description) {
    QString error;
    ASSERT_TRUE(cardbuilder::BuildCard(description, card_, &error)) << error.toStdString();
    ASSERT_TRUE(cardbuilder::AddSimulatedCard(cardsFile_, 'T', card_));
  }

  // The signed-in demo account with its tools, as the main window loads them.
  MainContext SignedIn() {
    MainContext context;
    context.signedIn = true;
    context.accountName = QString::fromLatin1(test_support::kDemoLogin);
    context.accountNameUtf8 = QByteArray(test_support::kDemoLogin);
    context.loginName = QString::fromLatin1(test_support::kDemoLogin);
    context.accountPassword = QString::fromLatin1(test_support::kDemoPassword);
    CMySoap soap;
    soap.UserProductInfo(test_support::kDemoLogin);
    EXPECT_EQ(soap.msgCode, 1) << soap.replyText.toStdString();
    context.products = ReadProductList(soap.GetMessage());
    for (const auto& value : QJsonDocument::fromJson(soap.GetMessage().toUtf8()).array()) {
      const QJsonObject tool = value.toObject();
      context.changeSoftware[tool.value("serial_number").toString()] =
          tool.value("change_software").toInt();
    }
    return context;
  }

  // Opens the host with the card and waits until the catalogue stands.
  void OpenHost() {
    host_ = std::make_unique<HostWindow>(SignedIn());
    host_->Open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return host_->CardReads() > 0; }, 20000));
    QApplication::processEvents();
  }

  CUpdateDlg* Page() const { return host_->Update(); }
  CListCtrlEx* List() const { return host_->Update()->List(); }

  int RowOf(const QString& name) const {
    for (int row = 0; row < List()->RowCount(); ++row) {
      if (List()->ItemText(row, kColumnName) == name) return row;
    }
    return -1;
  }
  QStringList RowNames() const {
    QStringList names;
    for (int row = 0; row < List()->RowCount(); ++row) names << List()->ItemText(row, kColumnName);
    return names;
  }
  // Ticks exactly the named rows (a locked row stays ticked).
  void TickOnly(const QStringList& names) {
    for (int row = 0; row < List()->RowCount(); ++row) {
      const bool wanted = names.contains(List()->ItemText(row, kColumnName));
      if (wanted != List()->GetCheck(row) && (wanted || !List()->IsCheckLocked(row))) {
        List()->ClickCell(row, kColumnName);
      }
    }
  }

  // Presses the start/stop button and waits for the page to take the end of the run.
  bool RunToEnd(int timeoutMs = 120000) {
    QSignalSpy ended(Page(), &CUpdateDlg::RunEnded);
    Page()->Button()->click();
    if (!Page()->IsRunning()) return false;
    return QTest::qWaitFor([&] { return ended.count() > 0; }, timeoutMs);
  }

  // The mirror sends the files below path slowly, so that a run can be caught mid-download.
  void SlowMirror(const QString& path = QStringLiteral("/mirror/")) {
    test_support::DevserverFault slow;
    slow.path = path;
    slow.rate = 20000;
    ASSERT_TRUE(server_.SetFault(slow));
  }
  // Presses start and waits until the named row shows a download's percentage.
  bool StartAndWaitForDownload(const QString& row) {
    Page()->Button()->click();
    if (!Page()->IsRunning()) return false;
    return QTest::qWaitFor([&] { return List()->ItemText(RowOf(row), kColumnStatus).endsWith('%'); }, 60000);
  }

  // Mirror requests for archive files since the last ClearRequests.
  QStringList MirrorPaths() {
    QStringList paths;
    for (const auto& value : server_.Requests(QStringLiteral("/mirror/"))) {
      paths << value.toObject().value("path").toString();
    }
    return paths;
  }

  int CountRequests(const QString& operation) {
    return static_cast<int>(server_.ServiceOperations().count(operation));
  }

  // name -> version of what the card holds now.
  std::map<QString, QString> CardVersions() {
    std::map<QString, QString> versions;
    for (const CardPackage& package : ReadInventory(QStringLiteral("T:\\")).packages) {
      versions[package.name] = package.version;
    }
    return versions;
  }

  // name -> version of the installed page's rows.
  std::map<QString, QString> InstalledRows() const {
    std::map<QString, QString> rows;
    CListCtrlEx* list = host_->Installed()->List();
    for (int row = 0; row < list->RowCount(); ++row) rows[list->ItemText(row, 1)] = list->ItemText(row, 2);
    return rows;
  }

  test_support::TempProgramFolder program_;
  test_support::DevserverProcess server_;
  test_support::FakeClock clock_;
  RecordingBoxes boxes_{platform::IDYES};  // yes/no boxes are agreed to unless scripted
  RecordingShell shell_;
  QTemporaryDir scratch_;
  QString card_;
  QString cardsFile_;
  std::unique_ptr<HostWindow> host_;
};

}  // namespace update_pages_test
