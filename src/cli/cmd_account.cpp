// torvane-cli login, logout, tools, register, verify, forgot-password, reset-password, account,
// account-update: the account flows of the login, registration and user-information screens.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "config/config.h"
#include "platform/private_file.h"
#include "service/form_checks.h"
#include "service/my_soap.h"
#include "service/records.h"
#include "service/requests.h"
#include "service/sign_in.h"
#include "service/user_details.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "text/text_library.h"

namespace cli {
namespace {

// The --json flag shared by RunTools and RunAccount; it takes no value, and when set those
// commands print JSON instead of a table or labelled lines.
const QCommandLineOption kJsonOption(QStringLiteral("json"), QString());
// The draft's file name inside ProgramFolder(). RunRegister writes it only after the service
// accepts a registration, and RunVerify removes it only after a successful verification.
const QString kRegisterDraft = QStringLiteral("register.tmp");

// Builds an option that takes one value, shown as "value". Its description is left empty because
// the command's help text comes from its helpKey through ParseCommand.
QCommandLineOption ValueOption(const char* name) {
  return QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value"));
}

// The registration draft: eleven lines in the language code page. Passwords never go in.
void WriteRegisterDraft(const RegistrationFields& f) {
  // The fields are appended one per line in this fixed order: login, first, middle, last, email,
  // telephone, address, city, state, country, zip. The password is never among them.
  QByteArray bytes;
  for (const QString& line : {f.loginName, f.firstName, f.middleName, f.lastName, f.email,
                              f.telephone, f.address, f.city, f.state, f.country, f.zip}) {
    // Carriage returns and line feeds inside a field become spaces, so one value cannot spill onto
    // the next field's line. For example, "12 Main St\nApt 4" is stored as the single line "12
    // Main St Apt 4".
    QString single = line;
    single.replace(u'\r', u' ').replace(u'\n', u' ');
    bytes += QByteArray::fromStdString(NarrowFromWide(single));
    bytes += '\n';
  }
  // The file is written owner-only at the same path RunVerify deletes.
  platform::WriteOwnerOnlyFile(ProgramFolder() + u'/' + kRegisterDraft, bytes);
}

// The account's details as GetUserInfor gives them; writes the print file on success.
int FetchDetails(const Session& session, UserDetails* details) {
  CMySoap soap;
  // The service is asked with the session's display name, not the login typed at sign-in.
  soap.GetUserInfor(ToUtf8(session.name));
  // When no answer comes back, kDetailsNotLoaded is printed as the no-answer text.
  if (soap.msgCode != 1) return ReportServiceFailure(soap, text_keys::kDetailsNotLoaded);
  *details = ReadUserDetails(soap.message);
  // The print file is rewritten on every successful fetch, so both account and account-update
  // refresh it.
  WritePrintFile(PrintFileLines(*details));
  return kExitOk;
}

}  // namespace

int RunLogin(const QStringList& args) {
  QCommandLineParser parser;
  // Takes at most one positional argument. When the name is not given, it is read at a prompt, or
  // from the next line of standard input when that is not a terminal.
  if (auto done = ParseCommand(parser, args, text_keys::kCliLoginHelp, 0, 1)) return *done;
  // Trimmed as registration and password reset trim them, or blanks typed around the name or
  // password would never sign in.
  const QString name = (parser.positionalArguments().isEmpty()
                            ? ReadLine(Tx(text_keys::kCliLoginPrompt))
                            : parser.positionalArguments().front())
                           .trimmed();
  if (name.isEmpty()) return BadInput(Tx(text_keys::kCheckLoginAndConnection));
  // The password is never taken from the arguments; it is always read as a secret and trimmed like
  // the name.
  const QString password = ReadSecret(Tx(text_keys::kCliPasswordPrompt)).trimmed();
  if (password.isEmpty()) return BadInput(Tx(text_keys::kEnterPassword));

  CMySoap soap;
  // SignIn leaves its outcome in soap, and a msgCode of 1 is the only success.
  SignIn(soap, name, password);
  if (soap.msgCode != 1) return ReportServiceFailure(soap);

  // When the login data carries no display name, the typed name is used instead, so session.name
  // is never empty. For example, signing in as "jo" with no display name stores {"jo", "jo"}.
  Session session{name, DisplayNameFromLoginData(soap.message)};
  if (session.name.isEmpty()) session.name = name;
  // The session is saved before success is printed. If the file cannot be written, the command
  // ends with kExitFailure even though the sign-in itself succeeded.
  if (!SaveSession(session)) {
    PrintError(TxArg(text_keys::kCliSessionNotSaved, SessionFilePath()));
    return kExitFailure;
  }
  PrintLine(TxArg(text_keys::kCliSignedIn, session.name));
  // An unverified account still counts as signed in. The hint quotes the name with ShellWord, so a
  // name containing blanks can be pasted straight into the verify command.
  if (LoginDataUnverified(soap.message)) {
    PrintLine(Tx(text_keys::kCliNotVerified));
    PrintLine(TxArg(text_keys::kCliVerifyHint, ShellWord(name)));
  }
  return kExitOk;
}

int RunLogout(const QStringList& args) {
  QCommandLineParser parser;
  if (auto done = ParseCommand(parser, args, text_keys::kCliLogoutHelp, 0, 0)) return *done;
  // A failure to remove the session file is reported with the same message and path as a failed
  // save.
  if (!ClearSession()) {
    PrintError(TxArg(text_keys::kCliSessionNotSaved, SessionFilePath()));
    return kExitFailure;
  }
  PrintLine(Tx(text_keys::kCliSignedOut));
  return kExitOk;
}

int RunTools(const QStringList& args) {
  QCommandLineParser parser;
  parser.addOption(kJsonOption);
  if (auto done = ParseCommand(parser, args, text_keys::kCliToolsHelp, 0, 0)) return *done;
  // RequireSession has already printed that nobody is signed in, so only the exit code is left to
  // return.
  const std::optional<Session> session = RequireSession();
  if (!session) return kExitNotSignedIn;
  std::vector<AccountTool> tools;
  // A non-zero code means the failure was already reported. An account without tools returns 0
  // with an empty list, and its message has already been printed.
  if (const int code = LoadAccountTools(*session, &tools)) return code;

  if (parser.isSet(kJsonOption)) {
    QJsonArray json;
    for (const AccountTool& tool : tools) {
      // The JSON carries every field of the tool, and changeSoftware becomes a true/false
      // "mayChangeSoftware" value.
      json.append(QJsonObject{{QStringLiteral("serial"), tool.serial},
                              {QStringLiteral("product"), tool.product},
                              {QStringLiteral("serialId"), tool.serialId},
                              {QStringLiteral("productId"), tool.productId},
                              {QStringLiteral("mayChangeSoftware"), tool.changeSoftware != 0},
                              {QStringLiteral("label"), tool.label}});
    }
    PrintJson(json);
    return kExitOk;
  }
  std::vector<QStringList> rows;
  for (const AccountTool& tool : tools)
    rows.push_back({tool.serial, tool.product, QString::number(tool.serialId)});
  // No table is printed for an empty list, so the message printed by LoadAccountTools is the only
  // output.
  if (!rows.empty()) {
    PrintTable({Tx(text_keys::kCliColumnSerial), Tx(text_keys::kCliColumnProduct),
                Tx(text_keys::kCliColumnSerialId)},
               rows);
  }
  return kExitOk;
}

int RunRegister(const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption login = ValueOption("login"), first = ValueOption("first"),
                           middle = ValueOption("middle"), last = ValueOption("last"),
                           email = ValueOption("email"), phone = ValueOption("phone"),
                           address = ValueOption("address"), country = ValueOption("country"),
                           state = ValueOption("state"), city = ValueOption("city"),
                           zip = ValueOption("zip");
  parser.addOptions({login, first, middle, last, email, phone, address, country, state, city, zip});
  // Every registration field is an option; the command takes no positional arguments.
  if (auto done = ParseCommand(parser, args, text_keys::kCliRegisterHelp, 0, 0)) return *done;

  // The checks of the registration form, in its order; the first failure is the message.
  // The passwords are asked for only when the login name is there, as the form reads them.
  RegistrationFields f;
  f.loginName = parser.value(login);
  if (IsBlank(f.loginName)) return BadInput(Tx(text_keys::kEnterLoginName));
  // The password is asked for only after the login name passes its check. The repeat is read
  // before any other field is checked, because CheckRegistration compares the two.
  f.password = ReadSecret(Tx(text_keys::kCliPasswordPrompt));
  if (IsBlank(f.password)) return BadInput(Tx(text_keys::kEnterAPassword));
  const QString again = ReadSecret(Tx(text_keys::kCliPasswordAgainPrompt));
  f.firstName = parser.value(first);
  f.middleName = parser.value(middle);
  f.lastName = parser.value(last);
  f.email = parser.value(email);
  f.telephone = parser.value(phone);
  f.address = parser.value(address);
  f.country = parser.value(country);
  f.state = parser.value(state);
  f.city = parser.value(city);
  f.zip = parser.value(zip);
  // CheckRegistration returns only the first failing check, in the form's order, and its text key
  // becomes the usage message.
  if (const auto failure = CheckRegistration(f, again)) return BadInput(Tx(failure->key));
  // Trimming happens after the checks and before both the request and the draft, so the service
  // and the draft see the same values.
  TrimRegistrationFields(f);

  CMySoap soap;
  soap.OEM_UserReg(ToUtf8(RegisterRequest(f)));
  if (soap.msgCode != 1) return ReportServiceFailure(soap);
  // The draft is written only once the service has accepted the registration.
  WriteRegisterDraft(f);
  PrintLine(Tx(text_keys::kAccountRegistered));
  PrintLine(TxArg(text_keys::kCliVerifyHint, ShellWord(f.loginName)));
  return kExitOk;
}

int RunVerify(const QStringList& args) {
  QCommandLineParser parser;
  // Accepts one or two positional arguments, so a missing code gets its own message below instead
  // of a generic usage error.
  if (auto done = ParseCommand(parser, args, text_keys::kCliVerifyHelp, 1, 2)) return *done;
  const QString name = parser.positionalArguments().value(0).trimmed();
  const QString code = parser.positionalArguments().value(1).trimmed();
  if (name.isEmpty()) return BadInput(Tx(text_keys::kEnterLoginName));
  if (code.isEmpty()) return BadInput(Tx(text_keys::kEnterVerificationCode));

  CMySoap soap;
  soap.OEM_UserVerification(ToUtf8(VerificationRequest(name, code)));
  if (soap.msgCode != 1) return ReportServiceFailure(soap);
  // The registration draft is no longer needed once the account is verified.
  QFile::remove(ProgramFolder() + u'/' + kRegisterDraft);
  PrintLine(Tx(text_keys::kEmailVerified));
  return kExitOk;
}

int RunForgotPassword(const QStringList& args) {
  QCommandLineParser parser;
  if (auto done = ParseCommand(parser, args, text_keys::kCliForgotHelp, 1, 1)) return *done;
  const QString name = parser.positionalArguments().front().trimmed();
  if (name.isEmpty()) return BadInput(Tx(text_keys::kEnterLoginName));

  CMySoap soap;
  soap.OEM_UserFindPassword(ToUtf8(FindPasswordRequest(name)));
  if (soap.msgCode != 1) return ReportServiceFailure(soap);
  // Success here means the service accepted the request. The hint points to reset-password with
  // the name quoted for the shell.
  PrintLine(TxArg(text_keys::kCliResetHint, ShellWord(name)));
  return kExitOk;
}

int RunResetPassword(const QStringList& args) {
  QCommandLineParser parser;
  if (auto done = ParseCommand(parser, args, text_keys::kCliResetHelp, 1, 2)) return *done;
  const QString name = parser.positionalArguments().value(0).trimmed();
  const QString code = parser.positionalArguments().value(1).trimmed();
  if (name.isEmpty()) return BadInput(Tx(text_keys::kEnterLoginName));
  // The new password is asked for before the code is checked, so a missing code is reported only
  // after the prompt.
  const QString password = ReadSecret(Tx(text_keys::kCliNewPasswordPrompt)).trimmed();
  if (password.isEmpty()) return BadInput(Tx(text_keys::kEnterAPassword));
  if (code.isEmpty()) return BadInput(Tx(text_keys::kEnterMailedCode));
  // The length is measured after trimming and must be 6 to 16 characters. For example, "  abc12  "
  // trims to 5 characters and is refused.
  if (password.size() < 6 || password.size() > 16) return BadInput(Tx(text_keys::kPasswordLength));

  CMySoap soap;
  soap.OEM_UserResetPassword(ToUtf8(ResetPasswordRequest(name, password, code)));
  if (soap.msgCode != 1) return ReportServiceFailure(soap);
  WriteVerificationExisted(0);
  PrintLine(Tx(text_keys::kPasswordChanged));
  return kExitOk;
}

int RunAccount(const QStringList& args) {
  QCommandLineParser parser;
  parser.addOption(kJsonOption);
  if (auto done = ParseCommand(parser, args, text_keys::kCliAccountHelp, 0, 0)) return *done;
  const std::optional<Session> session = RequireSession();
  if (!session) return kExitNotSignedIn;
  UserDetails details;
  if (const int code = FetchDetails(*session, &details)) return code;

  // These label/value pairs are in the same order as kJsonNames below; the JSON keys are matched
  // to them by index.
  const std::vector<std::pair<const char*, QString>> fields = {
      {text_keys::kCliLabelFirstName, details.first()},
      {text_keys::kCliLabelMiddleName, details.middle()},
      {text_keys::kCliLabelLastName, details.last()},
      {text_keys::kCliLabelEmail, details.email()},
      {text_keys::kCliLabelTelephone, details.telephone()},
      {text_keys::kCliLabelAddress, details.address()},
      {text_keys::kCliLabelCountry, details.country()},
      {text_keys::kCliLabelState, details.state()},
      {text_keys::kCliLabelCity, details.city()},
      {text_keys::kCliLabelZip, details.zip()},
  };
  if (parser.isSet(kJsonOption)) {
    QJsonObject json{{QStringLiteral("account"), session->name}};
    // Ten names, one for each entry of fields, in the same order.
    static const char* const kJsonNames[] = {"first",     "middle",  "last",  "email", "telephone",
                                            "address",   "country", "state", "city",  "zip"};
    for (size_t i = 0; i < fields.size(); ++i) json.insert(QLatin1String(kJsonNames[i]), fields[i].second);
    PrintJson(json);
    return kExitOk;
  }
  std::vector<QStringList> rows = {{Tx(text_keys::kCliLabelAccount), session->name}};
  for (const auto& [key, value] : fields) rows.push_back({Tx(key), value});
  // Labels are padded to 16 characters. A longer label is not cut, so its value follows it
  // directly.
  for (const QStringList& row : rows) PrintLine(row[0].leftJustified(16) + row[1]);
  return kExitOk;
}

int RunAccountUpdate(const QStringList& args) {
  QCommandLineParser parser;
  // There is no --email option; the email is kept from the fetched details.
  const QCommandLineOption first = ValueOption("first"), middle = ValueOption("middle"),
                           last = ValueOption("last"), phone = ValueOption("phone"),
                           address = ValueOption("address"), country = ValueOption("country"),
                           state = ValueOption("state"), city = ValueOption("city"),
                           zip = ValueOption("zip");
  parser.addOptions({first, middle, last, phone, address, country, state, city, zip});
  if (auto done = ParseCommand(parser, args, text_keys::kCliAccountUpdateHelp, 0, 0)) return *done;
  const std::optional<Session> session = RequireSession();
  if (!session) return kExitNotSignedIn;

  // The page starts from what the service holds; the options change single fields.
  UserDetails details;
  // A fresh fetch gives the starting values and also rewrites the print file before any change is
  // made.
  if (const int code = FetchDetails(*session, &details)) return code;
  // An option that is set wins even when its value is empty. An option that is not given keeps the
  // current value.
  auto value = [&parser](const QCommandLineOption& option, const QString& current) {
    return parser.isSet(option) ? parser.value(option) : current;
  };
  UserInfoFields f;
  // The session's display name is used as the login name here, not the name typed at sign-in.
  f.loginName = session->name;
  f.firstName = value(first, details.first());
  f.middleName = value(middle, details.middle());
  f.lastName = value(last, details.last());
  f.telephone = value(phone, details.telephone());
  f.address = value(address, details.address());
  f.country = value(country, details.country());
  f.state = value(state, details.state());
  f.city = value(city, details.city());
  f.zip = value(zip, details.zip());

  // The fields are checked before the password prompt, so bad input is refused without asking for
  // the password.
  if (const auto key = CheckUserInfo(f)) return BadInput(Tx(*key));
  // The service checks the account's password with every change.
  f.password = ReadSecret(Tx(text_keys::kCliPasswordPrompt)).trimmed();  // as at sign-in
  if (f.password.isEmpty()) return BadInput(Tx(text_keys::kEnterPassword));

  CMySoap soap;
  soap.UpdateUserInfo(ToUtf8(UpdateUserInfoRequest(f)));
  if (soap.msgCode != 1) return ReportServiceFailure(soap);
  // The print file is rebuilt from the new fields together with the email that was already on
  // record.
  WritePrintFile(PrintFileLines(f, details.email()));
  PrintLine(Tx(text_keys::kDetailsSaved));
  return kExitOk;
}

}  // namespace cli
