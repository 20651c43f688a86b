// torvane-cli check and update: the update page without windows. The catalogue and the update
// run are the desktop client's; this file stands in for the page's controls (a console page),
// shows the run (a console view of its rows' state) and is its stop button (Ctrl-C).
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "card/card_drives.h"
#include "card/inventory.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "platform/drive_watcher.h"
#include "platform/paths.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/catalogue.h"
#include "update/catalogue_view.h"
#include "update/run_flags.h"
#include "update/run_view.h"
#include "update/update_list.h"
#include "update/update_run.h"

namespace cli {
namespace {

// --- the page's controls on the console ---

class ConsolePage final : public ICatalogueView {
 public:
  explicit ConsolePage(QString login) : login_(std::move(login)) {}

  QString LoginName() const override { return login_; }
  void SetUpdateButtonEnabled(bool) override {}
  void ShowStartCaption() override {}
  void SetStatusText(const QString& text) override { status_ = text; }
  void SetDescription(const QString&) override {}
  void FocusList() override {}
  void ProductSoftwareChanged(const QString&, const QString&) override {}

  QString Status() const { return status_; }

 private:
  const QString login_;
  QString status_;
};

// --- the run on the console ---

// One line per package and status as the run goes; the package being fetched or installed
// is shown on a live line with its size and progress.
class ConsoleRunView final : public IRunView {
 public:
  ConsoleRunView(const IUpdateList& list, bool echo) : list_(list), echo_(echo) {}

  void RunStarted(const std::vector<int>& rows) override {
    std::lock_guard lock(mutex_);
    for (const int row : rows) names_[row] = list_.ItemText(row, kColumnName);
  }
  void PackageStarted(int, int k, int n, const QString&) override {
    if (echo_) PrintLine(DownloadingStatusText(k, n));
  }
  void RowChanged(int row, const RowState& state) override {
    QString line;
    {
      std::lock_guard lock(mutex_);
      active_ = row;
      RowState& last = states_[row];
      const bool newStatus = !InProgress(state) && (state.phase != last.phase || InProgress(last));
      last = state;
      if (echo_ && newStatus) line = LineOf(row, state);
    }
    if (!line.isEmpty()) PrintLine(line);
  }
  void CardSpaceChanged() override {}
  void DownloadsEnded(int) override {}
  void Notice(const JobNotice&) override {}  // the rows' statuses already tell it
  void RunEndedWith(const RunResult&) override {}

  // The live line: the package reported on last, while it shows a percentage.
  QString LiveLine() const {
    std::lock_guard lock(mutex_);
    const auto it = states_.find(active_);
    if (it == states_.end() || !InProgress(it->second)) return QString();
    return LineOf(active_, it->second);
  }

 private:
  static bool InProgress(const RowState& state) {
    return (state.phase == RowPhase::kDownloading || state.phase == RowPhase::kInstalling) &&
           state.percent >= 0.0;
  }
  QString LineOf(int row, const RowState& state) const {
    const auto name = names_.find(row);
    QStringList parts{name == names_.end() ? QString() : name->second};
    if (!state.archiveSizes.empty()) parts << RowSizeText(state);
    parts << RowStatusText(state);
    return parts.join(QStringLiteral("  "));
  }

  const IUpdateList& list_;
  const bool echo_;
  mutable std::mutex mutex_;
  std::map<int, QString> names_;
  std::map<int, RowState> states_;
  int active_ = -1;
};

// The service's answers pass through, their result kept for the exit code. "No update" is
// not a refusal: it reaches the catalogue as an empty offer, and its text is the run's status.
class RecordingService final : public ICatalogueService {
 public:
  Answer ProductUpdateInfro(const QString& loginName, int serialId) override {
    Answer answer = ServiceForCatalogue().ProductUpdateInfro(loginName, serialId);
    lastCode_ = answer.msgCode;
    lastTrace_ = answer.trace;
    if (answer.msgCode != 1 && answer.code == QLatin1String("UPGRADE_EMPTY")) {
      noUpdateText_ = answer.message;
      answer = {1, QString()};
    }
    return answer;
  }
  Answer PostBackServer(const QString& requestJson) override {
    return ServiceForCatalogue().PostBackServer(requestJson);
  }
  int LastCode() const { return lastCode_; }
  QString LastTrace() const { return lastTrace_; }
  const std::optional<QString>& NoUpdateText() const { return noUpdateText_; }

 private:
  int lastCode_ = -1;
  QString lastTrace_;
  std::optional<QString> noUpdateText_;
};

// The card watch of the page: the run's drive going away sets CardRemoved.
class CardWatch final : public platform::IDriveEvents {
 public:
  CardWatch(QChar letter, UpdateRun& run) : letter_(letter), run_(run) {}
  void OnDriveArrival(const platform::RemovableDrive&) override {}
  void OnDriveRemoval(const platform::RemovableDrive& drive) override {
    if (drive.letter == letter_ && UpdateInProgress.load() != 0) run_.CardGone();
  }

 private:
  QChar letter_;
  UpdateRun& run_;
};

// --- Ctrl-C: the stop button ---

std::atomic<int> g_interrupts{0};

extern "C" void OnInterrupt(int signal) {
  if (g_interrupts.fetch_add(1) == 0) {
    StopRequested = 1;
    return;
  }
  // A second Ctrl-C ends at once; an unfinished package keeps its undo flag.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

class InterruptGuard {
 public:
  InterruptGuard() {
    g_interrupts = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }

 private:
  struct sigaction oldInt_ {}, oldTerm_ {};
};

// --- the catalogue of one tool and card ---

struct UpdateSession {
  explicit UpdateSession(const Session& signedIn)
      : session(signedIn), page(signedIn.login), catalogue(page, list, service) {}
  Session session;
  ConsolePage page;
  UpdateListTable list;
  RecordingService service;
  Catalogue catalogue;
  CardDrives drives;
  QString root;    // "E:\"
  QString serial;  // the tool's serial number text
};

// Finds the drive and the tool, identifies and reads the card and builds the catalogue, as
// the update page does when a tool and a drive are chosen. Answers 0 or the exit code after
// reporting why not.
int BuildCatalogue(UpdateSession& s, const QString& serialText, const QString& driveText,
                   bool applyPendingDeletions) {
  if (driveText.isEmpty()) return BadInput(Tx(text_keys::kCliDriveMissing));
  s.root = ResolveDrive(s.drives, driveText);
  if (s.root.isEmpty()) return kExitUsage;

  std::vector<AccountTool> tools;
  if (const int code = LoadAccountTools(s.session, &tools)) return code;
  const int index = FindTool(tools, serialText);
  if (index < 0) return BadInput(TxArg(text_keys::kCliUnknownTool, serialText));
  s.serial = tools[static_cast<size_t>(index)].serial.trimmed();
  // The card decides the tool: another tool's card never gets this tool's software and is
  // left as it is, so its serial is read without side effects first. A blank card (no
  // serial) may take it.
  const QString onCard = PeekCardSerial(s.root).serial;
  if (!CardFitsTool(onCard, s.serial)) {
    return BadInput(TxArg(text_keys::kCliCardOfAnotherTool, s.root.left(2), onCard, s.serial));
  }
  s.drives.IdentifyCard(s.root);
  // The main window does this after identifying the only drive it found.
  if (applyPendingDeletions && s.drives.Drives().size() == 1) ApplyPendingDeletions(s.root);
  s.catalogue.Installed().Assign(ReadInventory(s.root).packages);

  ProductSelectorData& products = s.catalogue.Products();
  for (const AccountTool& tool : tools) {
    products.models.push_back(tool.product);
    products.serials.push_back(tool.serial);
    products.serialIds[tool.serial.trimmed()] = tool.serialId;
    products.changeSoftware[tool.serial.trimmed()] = tool.changeSoftware;
  }
  if (!s.catalogue.RefreshCatalogue(index, true, QString())) {
    if (s.service.LastCode() != -1) return kExitRefused;
    PrintNoResultTrace(s.service.LastTrace());
    return kExitNoAnswer;
  }
  if (s.service.NoUpdateText()) s.page.SetStatusText(*s.service.NoUpdateText());
  return kExitOk;
}

QStringList RowNames(const IUpdateList& list) {
  QStringList names;
  for (int row = 0; row < list.RowCount(); ++row) names << list.ItemText(row, kColumnName);
  return names;
}

// The row a package name given on the command line means: its row name, or one of the
// makes of a row that serves several ("BENZ" for "BENZ/MAYBACH"); -1 when none.
int RowOfPackage(const IUpdateList& list, const QString& name) {
  const QString wanted = name.trimmed();
  for (int row = 0; row < list.RowCount(); ++row) {
    const QString rowName = list.ItemText(row, kColumnName);
    if (rowName.compare(wanted, Qt::CaseInsensitive) == 0) return row;
    for (const QString& part : rowName.split(u'/', Qt::SkipEmptyParts)) {
      if (part.compare(wanted, Qt::CaseInsensitive) == 0) return row;
    }
  }
  return -1;
}

QJsonArray SplitLanguages(const QString& languages) {
  return QJsonArray::fromStringList(languages.split(u'|', Qt::SkipEmptyParts));
}

// The rows as the page lists them; each row's description (the page's description box) always
// in JSON, and after the table when asked for.
void PrintRows(const UpdateListTable& list, const Catalogue& catalogue, bool json, bool descriptions) {
  QJsonArray array;
  std::vector<QStringList> rows;
  QStringList described;
  for (int row = 0; row < list.RowCount(); ++row) {
    const QStringList choices = list.Choices(row, kColumnVersion);
    const QString description = catalogue.BuildUpdateInfoText(row);
    if (descriptions && !description.isEmpty()) {
      described << QString();
      described << list.ItemText(row, kColumnNumber) + u' ' + list.ItemText(row, kColumnName);
      static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
      for (const QString& line : description.split(lineBreak, Qt::SkipEmptyParts)) described << QStringLiteral("  ") + line;
    }
    array.append(QJsonObject{{QStringLiteral("row"), row + 1},
                             {QStringLiteral("name"), list.ItemText(row, kColumnName)},
                             {QStringLiteral("version"), list.ItemText(row, kColumnVersion)},
                             {QStringLiteral("versions"), QJsonArray::fromStringList(choices)},
                             {QStringLiteral("languages"), SplitLanguages(list.ItemText(row, kColumnLanguages))},
                             {QStringLiteral("release"), list.ItemText(row, kColumnRelease)},
                             {QStringLiteral("ticked"), list.IsChecked(row)},
                             {QStringLiteral("description"), description}});
    rows.push_back({list.ItemText(row, kColumnNumber), list.ItemText(row, kColumnName),
                    list.ItemText(row, kColumnVersion), choices.join(u' '),
                    list.ItemText(row, kColumnLanguages), list.ItemText(row, kColumnRelease)});
  }
  if (json) {
    PrintJson(array);
    return;
  }
  PrintTable({Tx(text_keys::kUpdateColumnNumber), Tx(text_keys::kUpdateColumnPackage),
              Tx(text_keys::kUpdateColumnVersion), Tx(text_keys::kCliColumnVersions),
              Tx(text_keys::kUpdateColumnLanguages), Tx(text_keys::kUpdateColumnRelease)},
             rows);
  for (const QString& line : described) PrintLine(line);
}

const QCommandLineOption kJsonOption(QStringLiteral("json"), QString());
const QCommandLineOption kDescriptionsOption(QStringLiteral("descriptions"), QString());
const QCommandLineOption kDriveOption(QStringLiteral("drive"), QString(), QStringLiteral("drive"));

}  // namespace

int RunCheck(const QStringList& args) {
  QCommandLineParser parser;
  parser.addOptions({kJsonOption, kDriveOption, kDescriptionsOption});
  if (auto done = ParseCommand(parser, args, text_keys::kCliCheckHelp, 1, 1)) return *done;
  const std::optional<Session> session = RequireSession();
  if (!session) return kExitNotSignedIn;

  UpdateSession s(*session);
  if (const int code = BuildCatalogue(s, parser.positionalArguments().front(),
                                      parser.value(kDriveOption), false)) {
    return code;
  }
  if (s.list.RowCount() == 0 && !parser.isSet(kJsonOption)) {
    PrintLine(s.page.Status());
    return kExitOk;
  }
  PrintRows(s.list, s.catalogue, parser.isSet(kJsonOption), parser.isSet(kDescriptionsOption));
  return kExitOk;
}

int RunUpdate(const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption versionOption(QStringLiteral("version"), QString(),
                                         QStringLiteral("package=version"));
  const QCommandLineOption yesOption(QStringLiteral("yes"), QString());
  parser.addOptions({kJsonOption, kDriveOption, versionOption, yesOption});
  if (auto done = ParseCommand(parser, args, text_keys::kCliUpdateHelp, 1, -1)) return *done;
  QStringList packages = parser.positionalArguments();
  const QString serialText = packages.takeFirst();
  const bool json = parser.isSet(kJsonOption);

  // Version choices: PACKAGE=VERSION, checked against the catalogue below.
  std::vector<std::pair<QString, QString>> versions;
  for (const QString& value : parser.values(versionOption)) {
    const qsizetype equals = value.indexOf(u'=');
    if (equals <= 0 || equals == value.size() - 1)
      return BadInput(TxArg(text_keys::kCliBadVersionOption, value));
    versions.emplace_back(value.left(equals).trimmed(), value.mid(equals + 1).trimmed());
  }

  const std::optional<Session> session = RequireSession();
  if (!session) return kExitNotSignedIn;
  UpdateSession s(*session);
  if (const int code = BuildCatalogue(s, serialText, parser.value(kDriveOption), true)) return code;
  UpdateListTable& list = s.list;
  if (list.RowCount() == 0) {
    // Nothing is offered: nothing to download.
    if (json) {
      PrintJson(QJsonObject{{QStringLiteral("status"), s.page.Status()},
                            {QStringLiteral("packages"), QJsonArray()}});
    } else {
      PrintLine(s.page.Status());
    }
    return kExitOk;
  }

  // The user's ticks and version choices; every check before anything changes.
  const QString offered = RowNames(list).join(QStringLiteral(", "));
  std::set<int> named;
  for (const QString& package : packages) {
    const int row = RowOfPackage(list, package);
    if (row < 0) return BadInput(TxArg(text_keys::kCliUnknownPackage, package, offered));
    named.insert(row);
  }
  std::vector<std::pair<int, QString>> chosenVersions;
  for (const auto& [package, version] : versions) {
    const int row = RowOfPackage(list, package);
    if (row < 0) return BadInput(TxArg(text_keys::kCliUnknownPackage, package, offered));
    const QStringList choices = list.Choices(row, kColumnVersion);
    QString choice;
    for (const QString& c : choices) {
      if (c.compare(version, Qt::CaseInsensitive) == 0) choice = c;
    }
    if (choice.isEmpty()) {
      return BadInput(TxArg(text_keys::kCliVersionNotOffered, version,
                            list.ItemText(row, kColumnName), choices.join(QStringLiteral(", "))));
    }
    chosenVersions.emplace_back(row, choice);
  }
  if (list.SingleCheck() && named.size() > 1) return BadInput(Tx(text_keys::kOneMakeAtATime));
  if (!named.empty()) {
    for (int row = 0; row < list.RowCount(); ++row) {
      if (named.count(row)) list.SetChecked(row, true);
      else if (!list.IsLocked(row)) list.SetChecked(row, false);
    }
  }
  if (CheckedRows(list).empty()) {
    return BadInput(Tx(list.SingleCheck() ? text_keys::kOneMakeAtATime : text_keys::kTickOneItem));
  }
  for (int row : CheckedRows(list)) {
    if (!named.empty() && !named.count(row) && !json)
      PrintLine(TxArg(text_keys::kCliAlsoUpdating, list.ItemText(row, kColumnName)));
  }
  for (const auto& [row, version] : chosenVersions) {
    list.SetItemText(row, kColumnVersion, version);
    s.catalogue.OnVersionChosen(row);
  }

  // The start of a run, as the page's start button does it.
  const std::vector<int> ticked = CheckedRows(list);
  if (s.catalogue.ConfirmBeforeUpdate()) {
    bool asked = false;
    const QString question = Tx(text_keys::kConfirmMakeChange) + QStringLiteral("\n\n") +
                             list.ItemText(ticked.front(), kColumnName);
    if (!Confirm(question, parser.isSet(yesOption), &asked)) {
      if (!asked) return BadInput(question + QStringLiteral("\n") + Tx(text_keys::kCliConfirmNeedsYes));
      return kExitStopped;
    }
  }

  ConsoleRunView view(list, !json);
  UpdateRun run(view, list, s.catalogue);
  const QString cardFolder = platform::NativePath(s.root);
  CardWatch watch(s.root.front(), run);
  platform::DriveWatcher watcher(watch);
  watcher.Start();
  {
    InterruptGuard interrupts;
    if (run.Start({s.root, s.serial, ticked}) == RunStart::kOtherToolsCard) {
      watcher.Stop();
      return BadInput(TxArg(text_keys::kCliCardOfAnotherTool, s.root.left(2),
                            PeekCardSerial(s.root).serial, s.serial));
    }
    bool stopShown = false;
    while (!run.Finished()) {
      if (g_interrupts.load() > 0 && !stopShown) {
        stopShown = true;
        run.Stop();
        if (!json) PrintLine(Tx(text_keys::kCliStopping));
      }
      // A simulated card is present while its folder exists.
      if (UpdateInProgress.load() != 0 && !QFileInfo(cardFolder).isDir()) run.CardGone();
      if (!json) PrintLive(view.LiveLine());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    run.Wait();
    ClearLive();
  }
  watcher.Stop();

  // The outcome, from the run's typed result.
  const RunResult result = run.Result();
  const QString finalStatus = RunEndText(result);
  QJsonArray packageReports;
  std::vector<QStringList> summary;
  bool anyDownloadFailed = false;
  for (const RunRowReport& r : result.rows) {
    anyDownloadFailed = anyDownloadFailed || r.state.phase == RowPhase::kDownloadFailed;
    const QString size = RowSizeText(r.state);
    const QString status = RowStatusText(r.state);
    packageReports.append(QJsonObject{{QStringLiteral("name"), r.name},
                                      {QStringLiteral("version"), r.version},
                                      {QStringLiteral("languages"), SplitLanguages(r.languages)},
                                      {QStringLiteral("size"), size},
                                      {QStringLiteral("status"), status}});
    summary.push_back({r.name, r.version, size, status});
  }
  int code = kExitOk;
  if (result.end == RunEnd::kStopped) code = kExitStopped;
  else if (result.cardRemoved) code = kExitCardRemoved;
  else if (result.end == RunEnd::kInstallFailed) code = kExitInstallFailed;
  else if (anyDownloadFailed || result.end == RunEnd::kUnreachable ||
           result.end == RunEnd::kFileError || result.end == RunEnd::kNothingFetched)
    code = kExitDownloadFailed;
  const bool clientUpdated = result.handedOver;
  // A client update nobody took over is not a success.
  if (code == kExitOk && !result.handOverFailure.isEmpty()) code = kExitFailure;

  if (json) {
    PrintJson(QJsonObject{{QStringLiteral("status"), finalStatus},
                          {QStringLiteral("packages"), packageReports},
                          {QStringLiteral("clientUpdated"), clientUpdated},
                          {QStringLiteral("exitCode"), code}});
  } else {
    PrintLine(QString());
    PrintLine(Tx(text_keys::kCliSummaryHeading));
    PrintTable({Tx(text_keys::kUpdateColumnPackage), Tx(text_keys::kUpdateColumnVersion),
                Tx(text_keys::kUpdateColumnSize), Tx(text_keys::kUpdateColumnStatus)},
               summary);
    if (clientUpdated) PrintLine(Tx(text_keys::kCliClientUpdate));
    PrintLine(finalStatus);
  }
  return code;
}

}  // namespace cli
