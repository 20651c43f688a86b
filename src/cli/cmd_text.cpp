// torvane-cli text KEY: the text of a key in the configured language.
#include <QCommandLineParser>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "text/text_keys.h"
#include "text/text_library.h"

namespace cli {

// Requires exactly one key argument and converts it from hex with TextKey. Anything but 12
// characters giving 6 bytes ends with the usage code. An empty lookup result counts as a missing
// text and is reported with the key uppercased. Otherwise the text is printed and the command
// exits 0.
int RunText(const QStringList& args) {
  QCommandLineParser parser;
  parser.addPositionalArgument(QStringLiteral("key"), Tx(text_keys::kCliTextKeyArgument));
  if (auto done = ParseCommand(parser, args, text_keys::kCliTextHelp, 1, 1)) return *done;
  const QString hex = parser.positionalArguments().front();
  const CBinary key = TextKey(hex.toLatin1().constData());
  if (hex.size() != 12 || key.Length() != 6) {
    PrintError(Tx(text_keys::kCliBadKey));
    return kExitUsage;
  }
  const QString text = GetCStringText(key);
  if (text.isEmpty()) {
    PrintError(TxArg(text_keys::kCliNoText, hex.toUpper()));
    return kExitFailure;
  }
  PrintLine(text);
  return kExitOk;
}

}  // namespace cli
