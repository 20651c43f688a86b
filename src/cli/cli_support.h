#pragma once
// What the torvane-cli commands share: argument parsing with --help, output (plain lines,
// tables, JSON, the live progress line), the sign-in kept between invocations, prompts for
// passwords, drive look-up and the account's tools.
#include <QCommandLineParser>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "text/text_keys.h"

class CardDrives;
class CMySoap;

namespace cli {

// --- arguments ---

// Parses a command's arguments (args[0] is the command name) with --help added. Returns
// nullopt when the command goes on, otherwise the exit code to end with: the help was printed
// (helpKey's text and the exit codes), or wrong arguments were reported.
// maxPositional < 0: no upper limit.
std::optional<int> ParseCommand(QCommandLineParser& parser, const QStringList& args,
                                const char* helpKey, int minPositional, int maxPositional);

// Prints the command's help text followed by the exit codes.
void PrintCommandHelp(const char* helpKey);

// Reports bad input (one line on standard error) and answers kExitUsage.
int BadInput(const QString& message);

// --- output ---

// The commands' results keep standard output to themselves: what else the core writes there
// (the diagnostic log's echo while logging is on) goes to standard error. Called once at start.
void SeparateOutput();
bool StdoutIsTerminal();
bool StdinIsTerminal();
// The live line at the bottom of a terminal, rewritten in place; PrintLine and PrintError
// clear it first. Does nothing when standard output is not a terminal.
void PrintLive(const QString& text);
void ClearLive();
// A table with a heading row; columns padded to their widest cell.
void PrintTable(const QStringList& headings, const std::vector<QStringList>& rows);
void PrintJson(const QJsonValue& value);
// Message boxes of the core become lines on standard error; questions answer no.
void InstallMessageSink();

// --- input ---

// A line typed at a prompt, or the next line of standard input when it is not a terminal.
// Empty at the end of the input.
QString ReadLine(const QString& prompt);
// The same for a secret: typed without echo at a terminal.
QString ReadSecret(const QString& prompt);
// Asks a yes/no question at the terminal (default no). Without a terminal the answer is no
// unless assumeYes is set; *asked tells whether the question could be put at all.
bool Confirm(const QString& question, bool assumeYes, bool* asked);

// --- sign-in ---

// Kept in "torvane-cli.session" in the program folder (owner-only): the login name and the
// display name the service gave at sign-in. The password is never kept.
struct Session {
  QString login;  // as typed at sign-in
  QString name;   // the account's display name ("User_reName")
};
QString SessionFilePath();  // native path
std::optional<Session> LoadSession();
bool SaveSession(const Session& session);
bool ClearSession();
// The session, or nullopt after printing that nobody is signed in.
std::optional<Session> RequireSession();

// --- service ---

// Reports a failed call (msgCode other than 1) and answers the exit code: noAnswerKey's text
// and kExitNoAnswer without an answer, the service's text and kExitRefused otherwise. When the
// service answered with a fault or an empty result, what it answered follows on a second line.
int ReportServiceFailure(const CMySoap& soap,
                         const char* noAnswerKey = text_keys::kServiceUnreachable);
// That second line (CMySoap::noResultTrace); nothing when the trace is empty.
void PrintNoResultTrace(const QString& trace);

// One tool of the account, as UserProductInfo lists it.
struct AccountTool {
  QString product;      // product (model) name
  QString serial;       // serial number text
  int serialId = 0;     // sent as "serialid"
  int productId = 0;    // "product_id", taken by SoftwareInfo
  int changeSoftware = 0;  // non-zero while the tool may still choose its vehicle make
  QString label;        // serial + "( " + product + " )"
};
// Loads the tools of the signed-in account. Answers 0, or the exit code after reporting the
// failure. An account without tools gives an empty list (its message is printed).
int LoadAccountTools(const Session& session, std::vector<AccountTool>* tools);
// Index of the tool with this serial number (blanks and letter case ignored), or -1.
int FindTool(const std::vector<AccountTool>& tools, const QString& serial);

// --- drives ---

// "e", "E:", "e:\" -> "E:\"; empty when the text names no drive letter C..Z.
QString DriveRootFromText(const QString& text);
// The word as a shell takes it back: as it stands when it is plain, otherwise in single quotes,
// so that a printed hint can be pasted whatever the account's name holds.
QString ShellWord(const QString& word);
// Scans the drives. Answers the drive's root when it is one of them, otherwise reports the
// unknown drive and answers empty.
QString ResolveDrive(CardDrives& drives, const QString& text);

}  // namespace cli
