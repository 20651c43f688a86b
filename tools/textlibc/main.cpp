// textlibc SOURCE OUTPUT [--code-page N] [--trailer TEXT] [--scrambled]
//
// Compiles a UTF-8 text source into a text-library file in the language's code page. The code
// page comes from the output name's prefix (de_text.cbf -> the table row "de_"), unless given.
// With --scrambled the file is written under the alternate name the reader also accepts.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

#include "platform/code_page.h"
#include "text/language.h"
#include "text/text_library.h"
#include "text/text_library_writer.h"

namespace {

// Reads a UTF-8 text source, compiles it with a code page taken from --code-page or from the
// output name's language prefix, and saves the bytes atomically under the output name or its
// scrambled form. Fail prints a prefixed message to stderr and supplies exit code 1 for each error
// path in main.
int Fail(const QString& message) {
  std::fprintf(stderr, "textlibc: %s\n", qPrintable(message));
  return 1;
}

// The first table row whose prefix plus "text." begins the name wins, ignoring case, so
// "DE_text.cbf" matches "de_". On no match, codePage is left untouched.
bool CodePageForPrefix(const QString& fileName, unsigned* codePage) {
  for (int i = 0; i < kLanguageCount; ++i) {
    const LanguageRow& row = LanguageTable()[i];
    if (fileName.startsWith(QString::fromLatin1(row.prefix) + QStringLiteral("text."),
                            Qt::CaseInsensitive)) {
      *codePage = row.codePage;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Compiles a text-library source."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("source"), QStringLiteral("UTF-8 source file"));
  parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("<prefix>text.cbf"));
  QCommandLineOption codePageOption(QStringLiteral("code-page"),
                                    QStringLiteral("Windows code page (0: the locale's)"),
                                    QStringLiteral("N"));
  QCommandLineOption trailerOption(QStringLiteral("trailer"),
                                   QStringLiteral("trailer text (at most 400 bytes)"),
                                   QStringLiteral("TEXT"));
  QCommandLineOption scrambledOption(QStringLiteral("scrambled"),
                                     QStringLiteral("write under the scrambled alternate name"));
  parser.addOptions({codePageOption, trailerOption, scrambledOption});
  // process handles --help and rejects unknown options before any further step.
  parser.process(app);

  const QStringList args = parser.positionalArguments();
  if (args.size() != 2) return Fail(QStringLiteral("need SOURCE and OUTPUT"));
  const QFileInfo output(args[1]);

  unsigned codePage = 0;
  if (parser.isSet(codePageOption)) {
    bool ok = false;
    // toUInt rejects negative and non-numeric text, and a number that parses must also be a code
    // page the platform knows.
    codePage = parser.value(codePageOption).toUInt(&ok);
    if (!ok || !platform::IsKnownCodePage(codePage))
      return Fail(QStringLiteral("unknown code page %1").arg(parser.value(codePageOption)));
  } else if (!CodePageForPrefix(output.fileName(), &codePage)) {
    return Fail(QStringLiteral("no language has the prefix of %1; give --code-page")
                    .arg(output.fileName()));
  }

  QFile source(args[0]);
  if (!source.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read ") + args[0]);
  std::vector<TextSourceEntry> entries;
  QString error;
  if (!ParseTextSource(source.readAll(), &entries, &error))
    return Fail(args[0] + QStringLiteral(": ") + error);

  std::string trailer;
  // The trailer is passed on as the UTF-8 bytes of the option text.
  if (parser.isSet(trailerOption)) trailer = parser.value(trailerOption).toStdString();
  std::string bytes;
  // The pointer is null only when --trailer is absent, so an empty --trailer is still handed to
  // the compiler as an empty trailer.
  if (!CompileTextLibrary(entries, codePage, parser.isSet(trailerOption) ? &trailer : nullptr,
                          &bytes, &error))
    return Fail(args[0] + QStringLiteral(": ") + error);

  QString target = output.absoluteFilePath();
  if (parser.isSet(scrambledOption)) {
    const std::string name = ScrambledLibraryName(output.fileName().toStdString(), codePage);
    // An empty name from ScrambledLibraryName is treated as an error.
    if (name.empty()) return Fail(QStringLiteral("the output name must end in .cbf"));
    // The scrambled file goes into the same folder as the named output.
    target = output.absolutePath() + QLatin1Char('/') + QString::fromLatin1(name.c_str());
  }
  // The result of mkpath is ignored, and a folder that cannot be created shows up as a failed open
  // below.
  QDir().mkpath(QFileInfo(target).absolutePath());
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a short write
  // or failed commit leaves any earlier file intact.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit())
    return Fail(QStringLiteral("cannot write ") + target);
  return 0;
}
