// torvane-cli feedback and self-update-check: the feedback page and the start-up check for a
// newer client.
#include <QJsonArray>
#include <QJsonObject>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "service/form_checks.h"
#include "service/my_soap.h"
#include "service/records.h"
#include "service/requests.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/self_update.h"

namespace cli {
namespace {

// Builds an option that takes one value, with no description of its own.
QCommandLineOption ValueOption(const char* name) {
  return QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value"));
}

// The software a product offers for feedback (SoftwareInfo), sorted by name. Answers 0 or
// the exit code after reporting the failure.
int LoadSoftware(int productId, std::vector<SoftwareRecord>* software) {
  CMySoap soap;
  // This request is sent in the language code page, unlike the UTF-8 requests elsewhere.
  soap.SoftwareInfo(ToLanguageCodePage(SoftwareInfoRequest(productId)));
  // A success with an empty message is turned into -1, so it is reported as a failure instead of
  // giving an empty list.
  if (soap.msgCode == 1 && soap.message.isEmpty()) soap.msgCode = -1;  // a list was expected
  if (soap.msgCode != 1) return ReportServiceFailure(soap);
  *software = ReadSoftwareList(soap.message);
  return kExitOk;
}

QStringList SoftwareNames(const std::vector<SoftwareRecord>& software) {
  QStringList names;
  for (const SoftwareRecord& record : software) names << record.name;
  return names;
}

}  // namespace

int RunFeedback(const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption title = ValueOption("title"), softwareOption = ValueOption("software"),
                           version = ValueOption("version"), vin = ValueOption("vin"),
                           year = ValueOption("year"), engine = ValueOption("engine"),
                           problem = ValueOption("problem");
  const QCommandLineOption listSoftware(QStringLiteral("list-software"), QString());
  parser.addOptions({title, softwareOption, version, vin, year, engine, problem, listSoftware});
  // Exactly one positional argument is required: the tool's serial number.
  if (auto done = ParseCommand(parser, args, text_keys::kCliFeedbackHelp, 1, 1)) return *done;
  const QString serial = parser.positionalArguments().front();

  const bool listOnly = parser.isSet(listSoftware);
  // With --list-software every field check is skipped. Otherwise the texts are checked before any
  // sign-in or service call, so bad input costs no network round trip.
  if (!listOnly) {
    ComplaintFields typed;
    typed.title = parser.value(title);
    typed.version = parser.value(version);
    typed.vin = parser.value(vin);
    typed.years = parser.value(year);
    typed.engine = parser.value(engine);
    typed.problem = parser.value(problem);
    if (const auto key = CheckComplaintTexts(typed)) return BadInput(Tx(*key));
    if (IsBlank(parser.value(softwareOption)))
      return BadInput(Tx(text_keys::kFeedbackFillEveryField));
  }

  const std::optional<Session> session = RequireSession();
  if (!session) return kExitNotSignedIn;
  std::vector<AccountTool> tools;
  if (const int code = LoadAccountTools(*session, &tools)) return code;
  const int tool = FindTool(tools, serial);
  if (tool < 0) return BadInput(TxArg(text_keys::kCliUnknownTool, serial));
  const AccountTool& chosen = tools[static_cast<size_t>(tool)];

  std::vector<SoftwareRecord> software;
  if (const int code = LoadSoftware(chosen.productId, &software)) return code;
  if (listOnly) {
    for (const QString& name : SoftwareNames(software)) PrintLine(name);
    return kExitOk;
  }
  QString softwareName;
  // The match ignores letter case and does not stop at the first hit, so the last matching record
  // wins. The service's spelling of the name is the one sent.
  for (const SoftwareRecord& record : software) {
    if (record.name.compare(parser.value(softwareOption).trimmed(), Qt::CaseInsensitive) == 0)
      softwareName = record.name;
  }
  if (softwareName.isEmpty()) {
    return BadInput(TxArg(text_keys::kCliUnknownSoftware, parser.value(softwareOption),
                          SoftwareNames(software).join(QStringLiteral(", "))));
  }
  // The VIN must be exactly 17 characters, untrimmed. It is checked only after the software lookup
  // succeeded.
  if (parser.value(vin).size() != 17) return BadInput(Tx(text_keys::kVinLength));

  ComplaintFields f;
  // The complaint is filed under the account's display name.
  f.userName = session->name;
  f.title = parser.value(title);
  // For example, product "X1" with serial "123" gives "X1 (123) ", including the trailing blank.
  f.productName = chosen.product + QStringLiteral(" (") + chosen.serial + QStringLiteral(") ");
  f.softwareName = softwareName;
  f.version = parser.value(version);
  f.vin = parser.value(vin);
  f.years = parser.value(year);
  f.engine = parser.value(engine);
  f.problem = parser.value(problem);

  CMySoap soap;
  soap.UserComplaint(ToUtf8(ComplaintRequest(f)));
  if (soap.msgCode != 1) return ReportServiceFailure(soap);
  PrintLine(Tx(text_keys::kFeedbackSent));
  return kExitOk;
}

int RunSelfUpdateCheck(const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption json(QStringLiteral("json"), QString());
  parser.addOption(json);
  if (auto done = ParseCommand(parser, args, text_keys::kCliSelfUpdateHelp, 0, 0)) return *done;

  // An update the updater could not apply is told once, as the desktop client tells it at its
  // next start; the command line starts no client afterwards, so this is where it is seen.
  const QString notApplied = TakeClientUpdateFailure();
  if (!notApplied.isEmpty()) PrintError(notApplied);

  const QString own = OwnClientVersion();
  CMySoap soap;
  soap.AutoUpdate(ToUtf8(AutoUpdateRequest(SelfUpdateToolName(), own)));
  // Only a msgCode of -1 counts as a failure here, and it is reported with the update service's
  // own unreachable text.
  if (soap.msgCode == -1) return ReportServiceFailure(soap, text_keys::kUpdateServiceUnreachable);
  // A refusal or a reply of another shape means no newer version, as at start-up.
  const AutoUpdateOffer offer =
      soap.msgCode == 1 ? CutAutoUpdateReply(soap.message) : AutoUpdateOffer{};
  // The offered version stays empty unless the reply was a valid offer.
  const QString version = offer.valid ? offer.version : QString();
  const QString address = offer.address;
  const bool newer = offer.valid && IsNewerClientVersion(offer.version, own);
  if (parser.isSet(json)) {
    PrintJson(QJsonObject{{QStringLiteral("version"), own},
                          {QStringLiteral("offered"), version},
                          {QStringLiteral("newer"), newer},
                          {QStringLiteral("address"), newer ? address : QString()}});
  } else if (newer) {
    PrintLine(TxArg(text_keys::kCliNewerVersion, version, own, address));
  } else {
    PrintLine(TxArg(text_keys::kCliNoNewerVersion, own));
  }
  // The command succeeds whether or not a newer version exists.
  return kExitOk;
}

}  // namespace cli
