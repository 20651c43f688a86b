#pragma once
// torvane-cli subcommands. Each gets its own arguments (the command name first) after the
// program folder has been prepared, and returns the process exit code.
#include <QString>
#include <QStringList>

namespace cli {

struct Command {
  const char* name;
  const char* summaryKey;  // text key of the one-line description shown in the help
  bool singleInstance;     // commands that change the card or the Update folder run alone
  int (*run)(const QStringList& args);
};

// Exit codes shared by the commands; the list is printed by --help (kCliExitCodes).
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,          // anything not named below
  kExitUsage = 2,            // bad input: arguments, unknown drive/tool/package, empty password
  kExitAlreadyRunning = 3,   // another Torvane holds this program folder
  kExitNoAnswer = 4,         // no usable answer from the service
  kExitRefused = 5,          // the service refused the request
  kExitDownloadFailed = 6,
  kExitInstallFailed = 7,
  kExitStopped = 8,          // Ctrl-C (the stop button)
  kExitCardRemoved = 9,
  kExitNotSignedIn = 10,
};

int RunText(const QStringList& args);

// Card: cmd_card.cpp
int RunDrives(const QStringList& args);
int RunIdentify(const QStringList& args);
int RunInventory(const QStringList& args);
int RunDelete(const QStringList& args);

// Account: cmd_account.cpp
int RunLogin(const QStringList& args);
int RunLogout(const QStringList& args);
int RunTools(const QStringList& args);
int RunRegister(const QStringList& args);
int RunVerify(const QStringList& args);
int RunForgotPassword(const QStringList& args);
int RunResetPassword(const QStringList& args);
int RunAccount(const QStringList& args);
int RunAccountUpdate(const QStringList& args);

// Update: cmd_update.cpp
int RunCheck(const QStringList& args);
int RunUpdate(const QStringList& args);

// Support: cmd_support.cpp
int RunFeedback(const QStringList& args);
int RunSelfUpdateCheck(const QStringList& args);

// Writes UTF-8 text and a line end to standard output / standard error.
void PrintLine(const QString& text);
void PrintError(const QString& text);

}  // namespace cli
