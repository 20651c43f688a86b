// torvane-cardbuilder: writes a scan-tool card into a folder from a short description.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

#include "card_builder.h"

// Exits with 2 when the positional arguments are wrong, and with 1 for any failure to read, parse,
// build or list the card. On success it returns 0.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("torvane-cardbuilder"));

  QCommandLineParser parser;
  parser.setApplicationDescription(cardbuilder::HelpText());
  parser.addHelpOption();
  const QCommandLineOption cardsFile(
      QStringLiteral("cards-file"),
      QStringLiteral("Also list the card as a simulated card in this cards.cfg\n"
                     "([Cards] section, <letter>=<folder>; see src/platform/drives.h)."),
      QStringLiteral("file"));
  const QCommandLineOption letter(QStringLiteral("letter"),
                                  QStringLiteral("Drive letter for --cards-file (default E)."),
                                  QStringLiteral("letter"), QStringLiteral("E"));
  const QCommandLineOption expected(
      QStringLiteral("expected"),
      QStringLiteral("Print the inventory the card must give (tab-separated) and the reports."));
  parser.addOptions({cardsFile, letter, expected});
  parser.addPositionalArgument(QStringLiteral("DESCRIPTION"),
                               QStringLiteral("Description file, or - for standard input."));
  parser.addPositionalArgument(QStringLiteral("CARD_FOLDER"),
                               QStringLiteral("Folder to write the card into."));
  parser.process(app);

  const QStringList args = parser.positionalArguments();
  // Exactly two positional arguments are required: the description and the card folder. Anything
  // else prints the full help to stderr.
  if (args.size() != 2) {
    std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
    return 2;
  }
  QFile input;
  // "-" reads the description from standard input. Otherwise the comma expression sets the file
  // name before opening, so both paths give one boolean.
  const bool opened = args[0] == QLatin1String("-")
                          ? input.open(stdin, QIODevice::ReadOnly)
                          : (input.setFileName(args[0]), input.open(QIODevice::ReadOnly));
  if (!opened) {
    std::fprintf(stderr, "torvane-cardbuilder: cannot read %s\n", qPrintable(args[0]));
    return 1;
  }
  QString error;
  const std::optional<cardbuilder::CardDescription> card =
      cardbuilder::ParseDescription(QString::fromUtf8(input.readAll()), &error);
  // Both calls fill the same error string. Short-circuiting means BuildCard runs only on a parsed
  // description, so the printed message comes from whichever step failed.
  if (!card || !cardbuilder::BuildCard(*card, args[1], &error)) {
    std::fprintf(stderr, "torvane-cardbuilder: %s\n", qPrintable(error));
    return 1;
  }
  // Computed even without --cards-file, because --expected also uses the letter to build the drive
  // root. The default is "E".
  const QString letterText = parser.value(letter).toUpper();
  if (parser.isSet(cardsFile)) {
    // The letter must be a single character from C to Z after upper-casing. For example, "f"
    // passes as "F", while "B" or "EF" is rejected. The card is already written when this fails.
    if (letterText.size() != 1 || letterText[0] < 'C' || letterText[0] > 'Z' ||
        !cardbuilder::AddSimulatedCard(parser.value(cardsFile), letterText[0], args[1])) {
      std::fprintf(stderr, "torvane-cardbuilder: cannot list the card in %s\n",
                   qPrintable(parser.value(cardsFile)));
      return 1;
    }
  }
  if (parser.isSet(expected)) {
    QTextStream out(stdout);
    // For example, letter "f" gives the root "F:\". An empty letter falls back to E, and longer
    // text keeps only its first character.
    const QString root = (letterText.isEmpty() ? QStringLiteral("E") : letterText.left(1)) + ":\\";
    const CardInventory inventory = cardbuilder::ExpectedInventory(*card, root);
    // Each package is printed as one tab-separated line of path, name, link, version and
    // languages. Backup lines follow, each tagged "report".
    for (const CardPackage& p : inventory.packages) {
      out << p.path << '\t' << p.name << '\t' << p.link << '\t' << p.version << '\t'
          << p.languages << '\n';
    }
    for (const BackupRecord& b : inventory.backups) {
      out << "report\t" << b.folder << '\t' << b.parentFolder << '\t' << b.fileName << '\n';
    }
  }
  return 0;
}
