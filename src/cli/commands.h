#pragma once
// torvane-cli subcommands. Each gets its own arguments (the command name first) after the
// program folder has been prepared, and returns the process exit code.
#include <QString>
#include <QStringList>

namespace cli {

struct Command {
  const char* name;
  const char* summaryKey;  // text key of the one-line description shown in the help
  bool singleInstance;     // commands that change files run as the single instance
  int (*run)(const QStringList& args);
};

// Exit codes shared by the commands.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,
  kExitUsage = 2,
  kExitAlreadyRunning = 3,
};

int RunText(const QStringList& args);

// Writes UTF-8 text and a line end to standard output / standard error.
void PrintLine(const QString& text);
void PrintError(const QString& text);

}  // namespace cli
