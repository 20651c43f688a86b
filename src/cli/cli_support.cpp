/*
 * Shared helpers for the command-line commands. They parse each command's arguments with a help
 * option and map failures to exit codes, read prompted and hidden input from a terminal, and keep
 * the signed-in account in a session file in the program folder. They also turn service failures
 * into messages and exit codes, load an account's tools by joining two readings of one service
 * reply, and turn drive text into a card root that has been checked against the drives present.
 */
#include "cli/cli_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>

#include "card/card_drives.h"
#include "cli/commands.h"
#include "config/config.h"
#include "service/my_soap.h"
#include "service/records.h"
#include "text/text_keys.h"
#include "text/text_library.h"

namespace cli {

// --- arguments ---

void PrintCommandHelp(const char* helpKey) {
  // Prints the command's help, a blank line, then the shared list of exit codes.
  PrintLine(Tx(helpKey));
  PrintLine(QString());
  PrintLine(Tx(text_keys::kCliExitCodes));
}

int BadInput(const QString& message) {
  PrintError(message);
  return kExitUsage;
}

// Returns an exit code when the command must end now, after help or bad arguments, and nullopt
// when it should go on. A negative maxPositional means no upper limit. args.front() is the command
// name shown in the usage message.
std::optional<int> ParseCommand(QCommandLineParser& parser, const QStringList& args,
                                const char* helpKey, int minPositional, int maxPositional) {
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
  parser.addOption(help);
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QString command = args.isEmpty() ? QString() : args.front();
  const bool parsed = parser.parse(args);
  // Help is honoured only when parsing succeeded; with a parse error the usage error wins.
  if (parsed && parser.isSet(help)) {
    PrintCommandHelp(helpKey);
    return kExitOk;
  }
  const qsizetype count = parser.positionalArguments().size();
  if (!parsed || count < minPositional || (maxPositional >= 0 && count > maxPositional)) {
    const QString usage = TxArg(text_keys::kCliWrongArguments, command);
    PrintError(parsed ? usage : parser.errorText() + QLatin1Char(' ') + usage);
    return kExitUsage;
  }
  return std::nullopt;
}

// --- input ---

namespace {

termios g_savedTerminal;
// Of type sig_atomic_t so the signal handler can read it asynchronously; it is set only while echo
// is off.
volatile sig_atomic_t g_echoOff = 0;

// Puts the terminal back, restores the default action and re-raises, so the process still ends by
// the same signal.
void RestoreEchoAndDie(int signal) {
  if (g_echoOff) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void WritePrompt(const QString& prompt) {
  ClearLive();
  const QByteArray bytes = prompt.toUtf8();
  // Prompts go to stderr, leaving stdout for the command's output.
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

QString NextInputLine() {
  std::string line;
  // End of input or a read error gives an empty string, the same as an empty line.
  if (!std::getline(std::cin, line)) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return QString::fromStdString(line);
}

}  // namespace

QString ReadLine(const QString& prompt) {
  // Without a terminal, as with piped input, no prompt is written.
  if (StdinIsTerminal()) WritePrompt(prompt);
  return NextInputLine();
}

QString ReadSecret(const QString& prompt) {
  if (!StdinIsTerminal()) return NextInputLine();
  WritePrompt(prompt);
  // If the terminal settings cannot be read, the secret is read with echo left as it is.
  if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return NextInputLine();
  termios quiet = g_savedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Ctrl-C at the prompt must not leave the terminal without echo.
  struct sigaction restore {}, oldInt{}, oldTerm{};
  restore.sa_handler = RestoreEchoAndDie;
  sigemptyset(&restore.sa_mask);
  sigaction(SIGINT, &restore, &oldInt);
  sigaction(SIGTERM, &restore, &oldTerm);
  // The flag is raised before echo goes off, so a signal at any moment after this restores the
  // saved settings.
  g_echoOff = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  const QString secret = NextInputLine();
  // Echo is restored and the flag lowered before the old handlers return, keeping the handler's
  // state consistent.
  tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
  g_echoOff = 0;
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  // The Enter key was not echoed, so the newline is written here.
  std::fputc('\n', stderr);
  return secret;
}

// With assumeYes the answer is yes and *asked stays true. Without a terminal the answer is no and
// *asked is false. Otherwise only "y" or "yes" (trimmed, any case) count as yes.
bool Confirm(const QString& question, bool assumeYes, bool* asked) {
  if (asked) *asked = true;
  if (assumeYes) return true;
  if (!StdinIsTerminal()) {
    if (asked) *asked = false;
    return false;
  }
  PrintLine(question);
  const QString answer = ReadLine(Tx(text_keys::kCliConfirmPrompt)).trimmed().toLower();
  return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

// --- sign-in ---

QString SessionFilePath() { return ProgramFolder() + QStringLiteral("/torvane-cli.session"); }

// A missing file, text that is not a JSON object, or an empty login all give nullopt; an empty
// name falls back to the login.
std::optional<Session> LoadSession() {
  QFile file(SessionFilePath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  Session session{object.value(QStringLiteral("login")).toString(),
                  object.value(QStringLiteral("name")).toString()};
  if (session.login.isEmpty()) return std::nullopt;
  if (session.name.isEmpty()) session.name = session.login;
  return session;
}

bool SaveSession(const Session& session) {
  QJsonObject object;
  object.insert(QStringLiteral("login"), session.login);
  object.insert(QStringLiteral("name"), session.name);
  // QSaveFile writes to a temporary file and replaces the session file only on commit;
  // cancelWriting discards it.
  QSaveFile file(SessionFilePath());
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Owner-only before anything is written: the file names the account.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    file.cancelWriting();
    return false;
  }
  file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
  return file.commit();
}

bool ClearSession() {
  QFile file(SessionFilePath());
  // A session file that is already absent counts as cleared.
  return !file.exists() || file.remove();
}

std::optional<Session> RequireSession() {
  std::optional<Session> session = LoadSession();
  if (!session) PrintError(Tx(text_keys::kCliNotSignedIn));
  return session;
}

// --- service ---

void PrintNoResultTrace(const QString& trace) {
  if (!trace.isEmpty()) PrintError(trace);
}

int ReportServiceFailure(const CMySoap& soap, const char* noAnswerKey) {
  // msgCode -1 is reported as no answer; the trace is printed only when an HTTP status was
  // received.
  if (soap.msgCode == -1) {
    PrintError(Tx(noAnswerKey));
    if (soap.httpStatus != 0) PrintNoResultTrace(soap.noResultTrace);
    return kExitNoAnswer;
  }
  PrintError(soap.message.isEmpty() ? Tx(text_keys::kCliRefused) : soap.message);
  return kExitRefused;
}

int LoadAccountTools(const Session& session, std::vector<AccountTool>* tools) {
  tools->clear();
  CMySoap soap;
  soap.UserProductInfo(ToUtf8(session.name));
  // msgCode 2 prints the no-tool message but still exits with kExitOk and an empty list; any code
  // other than 1 is a failure.
  if (soap.msgCode == 2) {
    PrintError(Tx(text_keys::kNoToolRegistered));
    return kExitOk;
  }
  if (soap.msgCode != 1) return ReportServiceFailure(soap, text_keys::kToolsNotLoaded);

  const QString data = soap.message;
  const std::vector<ProductRecord> records = ReadProductList(data);
  // The reader keeps three members; the others come from the same records.
  std::vector<std::map<QString, QString>> maps;
  // Two characters are cut from each end of the reply before it is split with the three
  // separators, so a reply shorter than four characters yields no maps.
  if (data.size() >= 4) {
    ReadRecordList(data.mid(2, data.size() - 4),
                   {QStringLiteral("},{"), QStringLiteral(","), QStringLiteral(":")}, maps);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    AccountTool tool;
    tool.product = records[i].productName;
    tool.serial = records[i].serialNumber;
    tool.serialId = records[i].serialId;
    tool.label = records[i].label;
    // Maps pair with records by index; a record without a map keeps its default productId and
    // changeSoftware.
    if (i < maps.size()) {
      tool.productId = LeadingInt(maps[i][QStringLiteral("product_id")]);
      tool.changeSoftware = LeadingInt(maps[i][QStringLiteral("change_software")]);
    }
    tools->push_back(tool);
  }
  return kExitOk;
}

// Compares trimmed serials in any case and returns the index of the first match, or -1.
int FindTool(const std::vector<AccountTool>& tools, const QString& serial) {
  const QString wanted = serial.trimmed();
  for (size_t i = 0; i < tools.size(); ++i) {
    if (tools[i].serial.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

// --- drives ---

QString ShellWord(const QString& word) {
  // Words made only of these characters pass unquoted. Others are wrapped in single quotes, with
  // each quote written as '\'', so it's becomes 'it'\''s'.
  static const QRegularExpression plain(QStringLiteral("^[\\w@%+=:,./-]+$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  if (plain.match(word).hasMatch()) return word;
  QString quoted = word;
  quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// "e", "E:" and "e:\" all give "E:\". Letters A and B and anything longer than one letter give an
// empty string.
QString DriveRootFromText(const QString& text) {
  QString t = text.trimmed().toUpper();
  if (t.endsWith(u'\\') || t.endsWith(u'/')) t.chop(1);
  if (t.endsWith(u':')) t.chop(1);
  if (t.size() != 1 || t[0] < u'C' || t[0] > u'Z') return {};
  return t + QStringLiteral(":\\");
}

QString ResolveDrive(CardDrives& drives, const QString& text) {
  const QString root = DriveRootFromText(text);
  // Drives are rescanned on each call. An unknown drive prints a usage error and returns an empty
  // string for the caller to test.
  drives.ScanDrives();
  if (root.isEmpty() || !drives.Drives().contains(root)) {
    BadInput(TxArg(text_keys::kCliUnknownDrive, text));
    return {};
  }
  return root;
}

}  // namespace cli
