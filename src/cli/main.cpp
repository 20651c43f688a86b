// torvane-cli: the program's core without windows.
//   torvane-cli [--home DIR] COMMAND [ARGUMENTS...]
#include <QCommandLineParser>
#include <QCoreApplication>

#include <iterator>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "startup/program_setup.h"
#include "platform/drives.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "version/client_version.h"

namespace {

// The help lists the commands in this order. Only update and delete set singleInstance, so they
// alone make start-up claim the program folder exclusively.
const cli::Command kCommands[] = {
    {"text", text_keys::kCliTextSummary, false, cli::RunText},
    {"drives", text_keys::kCliDrivesSummary, false, cli::RunDrives},
    {"identify", text_keys::kCliIdentifySummary, false, cli::RunIdentify},
    {"inventory", text_keys::kCliInventorySummary, false, cli::RunInventory},
    {"login", text_keys::kCliLoginSummary, false, cli::RunLogin},
    {"logout", text_keys::kCliLogoutSummary, false, cli::RunLogout},
    {"tools", text_keys::kCliToolsSummary, false, cli::RunTools},
    {"check", text_keys::kCliCheckSummary, false, cli::RunCheck},
    {"update", text_keys::kCliUpdateSummary, true, cli::RunUpdate},
    {"delete", text_keys::kCliDeleteSummary, true, cli::RunDelete},
    {"register", text_keys::kCliRegisterSummary, false, cli::RunRegister},
    {"verify", text_keys::kCliVerifySummary, false, cli::RunVerify},
    {"forgot-password", text_keys::kCliForgotSummary, false, cli::RunForgotPassword},
    {"reset-password", text_keys::kCliResetSummary, false, cli::RunResetPassword},
    {"account", text_keys::kCliAccountSummary, false, cli::RunAccount},
    {"account-update", text_keys::kCliAccountUpdateSummary, false, cli::RunAccountUpdate},
    {"feedback", text_keys::kCliFeedbackSummary, false, cli::RunFeedback},
    {"self-update-check", text_keys::kCliSelfUpdateSummary, false, cli::RunSelfUpdateCheck},
};

// Compares the command name exactly and case-sensitively. A null result is reported as an unknown
// command, but only after start-up and the help checks.
const cli::Command* FindCommand(const QString& name) {
  for (const auto& command : kCommands)
    if (name == QLatin1String(command.name)) return &command;
  return nullptr;
}

// A field width of -17 left-aligns and pads each name, so the summaries line up. For example,
// "drives" (6 characters) is followed by 11 spaces and then two more before its summary.
QString CommandList() {
  QString list = Tx(text_keys::kCliCommandsHeading);
  for (const auto& command : kCommands)
    list += QStringLiteral("\n  %1  %2").arg(QLatin1String(command.name), -17).arg(
        Tx(command.summaryKey));
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  cli::SeparateOutput();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("torvane-cli"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(ClientVersionText()));

  // In "torvane-cli --home D update S --yes", only --home is parsed here. The positional list
  // becomes "update S --yes", which is the list handed to the command with its name first.
  QCommandLineParser parser;
  // Options after the command belong to the command.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
  const QCommandLineOption versionOption(QStringLiteral("version"), QString());
  const QCommandLineOption homeOption(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
  parser.addOptions({helpOption, versionOption, homeOption});
  parser.addPositionalArgument(QStringLiteral("command"), QString());
  // A parse failure is not reported yet. Start-up, --version and the text-library check all come
  // first, so the error is printed only once the program folder is ready.
  const bool parsed = parser.parse(app.arguments());

  const QStringList positional = parser.positionalArguments();
  const cli::Command* command = positional.isEmpty() ? nullptr : FindCommand(positional.front());

  StartupOptions options;
  options.home = parser.value(homeOption);
  // An absent or unknown command never asks for single-instance start-up, so it can fail with the
  // unknown-command message even while another instance holds the folder.
  options.singleInstance = command && command->singleInstance;
  ProgramSession session;
  // AlreadyRunning returns code 3 without printing anything here. A missing folder is the only
  // start-up failure reported with a text.
  switch (session.Start(options)) {
    case StartupResult::AlreadyRunning: return cli::kExitAlreadyRunning;
    case StartupResult::FolderMissing:
      cli::PrintError(ProgramFolderMissingText(options.home));
      return cli::kExitUsage;
    case StartupResult::Ready: break;
  }

  // Texts come from the program folder's library, so the help is built after start-up.
  if (parser.isSet(versionOption)) {
    cli::PrintLine(QStringLiteral("torvane-cli ") + QString::fromLatin1(ClientVersionText()));
    return cli::kExitOk;
  }
  // Without the library every message and the help would be empty lines: say so in English.
  if (!TextLibraryReadable()) {
    cli::PrintError(QStringLiteral("cannot read the text library %1; every text of the program "
                                   "comes from it (give the program folder with --home)")
                        .arg(TextLibraryFile()));
    return cli::kExitFailure;
  }
  // An explicit -h/--help exits 0. A clean parse with no command also prints the help, but exits
  // with the usage code. A failed parse without --help falls through to the parser's error.
  if (parser.isSet(helpOption) || (parsed && positional.isEmpty())) {
    cli::PrintLine(Tx(text_keys::kCliDescription));
    cli::PrintLine(Tx(text_keys::kCliUsage));
    cli::PrintLine(QStringLiteral("  --home DIR  ") + Tx(text_keys::kCliHomeOption));
    cli::PrintLine(CommandList());
    cli::PrintLine(QString());
    cli::PrintLine(Tx(text_keys::kCliHelpHint));
    cli::PrintLine(QString());
    cli::PrintLine(Tx(text_keys::kCliExitCodes));
    return parser.isSet(helpOption) ? cli::kExitOk : cli::kExitUsage;
  }
  if (!parsed) {
    cli::PrintError(parser.errorText());
    return cli::kExitUsage;
  }
  if (!command) {
    // Both lines go to standard error, so standard output stays empty for scripts.
    cli::PrintError(
        TxArg(text_keys::kCliUnknownCommand, positional.front()));
    cli::PrintError(Tx(text_keys::kCliUsage));
    return cli::kExitUsage;
  }
  cli::InstallMessageSink();
  // The command receives the positional list with its own name still first, and its return value
  // becomes the process exit code unchanged.
  const int code = command->run(positional);
  // Let go of the drives while the path layer still knows their letters: the process-wide
  // drive table would otherwise unregister them after the layer's own table is gone at exit.
  platform::SetDriveSources(platform::DriveSources{});
  return code;
}
