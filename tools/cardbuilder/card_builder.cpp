/*
 * Writes a simulated scan-tool card folder from a line-based text description, and separately
 * works out the inventory the program should read from that card. ParseDescription checks each
 * directive (relative paths, known language codes, special-folder rules) and builds a
 * CardDescription. BuildCard writes that description through Writer, which reuses names already on
 * disk whatever their case and can upper-case the fixed file names. ExpectedInventory derives
 * packages and report backups from the same description without touching the disk, and
 * SortInventory puts both lists in a fixed order for comparison. AddSimulatedCard records a card
 * folder under a drive letter in an ini file.
 */
#include "card_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

#include "card/card_drives.h"
#include "platform/ini_file.h"

namespace cardbuilder {

namespace {

// Matched as prefixes of the first folder name only, so TPMS_EU counts as special while Make\TPMS
// does not.
const QStringList kSpecialNames = {"EPB", "OILRESET", "TPMS", "TPS", "BRT", "DPF"};
// The accepted codes; their order here also sets the output order of LanguagesText.
const QStringList kLanguageCodes = {"EN", "PT", "HU", "HK", "RU", "JP", "PL", "IT", "CN",
                                    "KR", "ES", "DE", "FR", "NL", "SE", "TH", "HE", "AR"};

// Turns every slash into a backslash and drops all trailing separators: "Make/BMW//" becomes
// "Make\BMW".
QString Backslashed(QString path) {
  path.replace('/', '\\');
  while (path.endsWith('\\')) path.chop(1);
  return path;
}

// Blank-separated tokens; "double quotes" keep blanks and allow an empty token.
std::optional<QStringList> Tokens(const QString& line) {
  QStringList tokens;
  qsizetype i = 0;
  // A quoted token ends at the next quote, with no escape. Text right after the closing quote
  // starts a new token, so "a"b gives a and b. An unquoted token runs to the next blank and may
  // contain quotes, so a"b is one token.
  while (i < line.size()) {
    if (line[i].isSpace()) {
      ++i;
      continue;
    }
    QString token;
    if (line[i] == '"') {
      const qsizetype end = line.indexOf('"', i + 1);
      // An opening quote with no closing quote makes the whole line fail rather than run to the
      // end of the line.
      if (end < 0) return std::nullopt;
      token = line.mid(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < line.size() && !line[i].isSpace()) token += line[i++];
    }
    tokens << token;
  }
  return tokens;
}

// Rejects empty paths, leading separators, any colon and any ".." component. "a..b" passes and
// "a\..\b" does not.
bool SafeRelative(const QString& path) {
  if (path.isEmpty() || path.startsWith('\\') || path.startsWith('/') || path.contains(':')) {
    return false;
  }
  const QStringList parts = path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
  return !parts.contains(QStringLiteral(".."));
}

// The comparison ignores case and an empty list passes. The first unknown code is written through
// bad, which must not be null.
bool ValidCodes(const QStringList& codes, QString* bad) {
  for (const QString& code : codes) {
    if (!kLanguageCodes.contains(code.toUpper())) {
      *bad = code;
      return false;
    }
  }
  return true;
}

// Only the first component is looked at, upper-cased: "tpms_eu\x" is special, "Make\TPMS" is not.
bool IsSpecialPath(const QString& path) {
  const QString first = Backslashed(path).section('\\', 0, 0).toUpper();
  return std::any_of(kSpecialNames.begin(), kSpecialNames.end(),
                     [&first](const QString& name) { return first.startsWith(name); });
}

// The version the inventory reports for a version.txt line; written apart from the program's
// own reader so the two check each other.
QString ExpectedVersion(const QString& line) {
  // Accepts any number of v's, then any number of V's, then a number with an optional sign,
  // decimal part and exponent. A match worth 5.0 or more is returned unchanged, and anything else
  // becomes V5.00. For example "V10.23" stays "V10.23", "V4.9" and "beta" give "V5.00", and "Vv6"
  // fails the order of v before V and also gives "V5.00".
  static const QRegularExpression kNormal(
      QStringLiteral("^v*V*(\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)$"));
  const QRegularExpressionMatch match = kNormal.match(line);
  if (!match.hasMatch() || match.captured(1).trimmed().toDouble() < 5.0) {
    return QStringLiteral("V5.00");
  }
  return line;
}

QString LanguagesText(const QStringList& codes) {
  // The output follows kLanguageCodes, not the input order, and repeats collapse: {"de","EN","de"}
  // gives "EN|DE" in the list's own upper case.
  QStringList ordered;
  for (const QString& code : kLanguageCodes) {
    if (codes.contains(code, Qt::CaseInsensitive)) ordered << code;
  }
  return ordered.join('|');
}

QByteArray BitmapFile() {
  // A 1x1 24-bit bitmap: file header, info header, one pixel padded to four bytes.
  QByteArray bmp(58, '\0');
  // The offsets follow the BMP layout: file size 58 at 2, pixel offset 54 at 10, info header size
  // 40 at 14, width and height 1 at 18 and 22, one plane, 24 bits per pixel, 4 bytes of image data
  // and 2835 pixels per metre both ways. The three pixel bytes sit at 54..56 and byte 57 is
  // padding.
  auto put16 = [&bmp](int at, quint16 v) { qToLittleEndian(v, bmp.data() + at); };
  auto put32 = [&bmp](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, 58);
  put32(10, 54);
  put32(14, 40);
  put32(18, 1);
  put32(22, 1);
  put16(26, 1);
  put16(28, 24);
  put32(34, 4);
  put32(38, 2835);
  put32(42, 2835);
  bmp[54] = char(0x20);
  bmp[55] = char(0x40);
  bmp[56] = char(0xC0);
  return bmp;
}

// Every path is written below root_ through Native. error_ holds the message of the latest failure
// and is never cleared by a later success, so it is read only right after a false return.
class Writer {
 public:
  Writer(QString root, bool upper) : root_(std::move(root)), upper_(upper) {}

  // Only names passed in here change case; paths from the description are written as given.
  QString Name(const QString& fixed) const { return upper_ ? fixed.toUpper() : fixed; }

  // mkpath also succeeds for a folder that already exists, and an empty relative path gives the
  // root itself.
  bool Folder(const QString& relative) {
    const QString path = Native(relative);
    if (QDir().mkpath(path)) return true;
    error_ = QStringLiteral("cannot create folder ") + path;
    return false;
  }

  // Parents are created first. An existing file is truncated, and a short write counts as a
  // failure.
  bool File(const QString& relative, const QByteArray& content) {
    const QString path = Native(relative);
    if (!QDir().mkpath(QFileInfo(path).path())) {
      error_ = QStringLiteral("cannot create folder for ") + path;
      return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
      error_ = QStringLiteral("cannot write ") + path;
      return false;
    }
    return true;
  }

  const QString& Error() const { return error_; }

 private:
  // Names already on the card are reused whatever their case, as on the tool's FAT card.
  QString Native(QString relative) const {
    // For each component whose exact spelling is missing, the first directory entry equal to it
    // ignoring case is used instead. If the root already has SCAN, then Scan\version.txt lands in
    // root/SCAN. When no entry matches, the spelling given is kept and a new name is created.
    relative.replace('\\', '/');
    QString path = root_;
    for (const QString& part : relative.split('/', Qt::SkipEmptyParts)) {
      QString name = part;
      if (!QFileInfo::exists(path + '/' + part)) {
        for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                         QDir::Hidden | QDir::System)) {
          if (entry.compare(part, Qt::CaseInsensitive) == 0) {
            name = entry;
            break;
          }
        }
      }
      path += '/' + name;
    }
    return path;
  }

  QString root_;
  bool upper_;
  QString error_;
};

// Every text line on the card is UTF-8 and ends in CRLF.
QByteArray Line(const QString& text) { return text.toUtf8() + "\r\n"; }

QByteArray LanguageFile(const QString& code) {
  return Line(QStringLiteral("[Language]")) + Line(QStringLiteral("Code=") + code.toUpper());
}

}  // namespace

// The usage text shown for the tool; the directive rules it lists are the ones ParseDescription
// enforces.
QString HelpText() {
  return QStringLiteral(
      "Writes a scan-tool card into CARD_FOLDER from the description in DESCRIPTION\n"
      "(a file, or - for standard input).\n"
      "\n"
      "Description: one directive per line; '#' starts a comment line; tokens are\n"
      "separated by blanks, \"double quotes\" keep blanks (\"\" is an empty token).\n"
      "PATH is below the Scan folder unless said otherwise, with \\ or / between names,\n"
      "written on the card exactly as given (so MAKE\\BMW gives those letter cases).\n"
      "VERSION is the first line of version.txt: - writes no version.txt, \"\" an empty one.\n"
      "CODE is a language code: EN PT HU HK RU JP PL IT CN KR ES DE FR NL SE TH HE AR.\n"
      "\n"
      "  device SERIAL [MODEL]          Scan\\device.ini naming the tool (src/card/DEVICE_FILE.md)\n"
      "  sn TEXT                        SN.txt in the card root with TEXT as its first line\n"
      "  system VERSION [CODE...]       system software: Scan\\version.txt, Scan\\<CODE>.cfg\n"
      "  language CODE...               tool language resources in Scan\\Language\\<CODE>\n"
      "  make PATH VERSION [CODE...]    package: car.bmp, version.txt, <CODE>.cfg\n"
      "                                 (a PATH below SAS gives a SAS_ package)\n"
      "  special NAME VERSION [CODE...] special-function package Scan\\NAME without car.bmp;\n"
      "                                 NAME starts with EPB, OILRESET, TPMS, TPS, BRT or DPF\n"
      "  link PATH TARGET [CODE...]     package with car.bmp and link.txt holding TARGET, a\n"
      "                                 path below Scan whose first name is also in PATH\n"
      "                                 (link Make\\MINI Make\\BMW)\n"
      "  savefile PATH FILE...          reports in PATH\\savefile (FILE may name sub-folders;\n"
      "                                 names ending in .cbf are valid reports)\n"
      "  undo PATH                      undo flag ks_undo_flag.txt in Scan\\PATH; / = card root\n"
      "  generate COUNT [PREFIX]        COUNT packages Make\\<PREFIX>NN\\<PREFIX>NNNNN, 100 per\n"
      "                                 folder, each with a data file; every tenth has a report\n"
      "  scan NAME                      spell the Scan folder NAME (e.g. scan, SCAN)\n"
      "  names upper                    write the fixed file names in upper case (CAR.BMP ...)\n"
      "  folder PATH                    an empty folder, PATH below the card root\n"
      "  file PATH [TEXT]               a file holding TEXT, PATH below the card root\n"
      "\n"
      "Packages must not lie inside other packages. Example:\n"
      "  device TVN100000001\n"
      "  system V10.20 EN DE\n"
      "  language EN DE\n"
      "  make Make\\BMW V10.23 EN DE\n"
      "  make SAS\\BOSCH V6.00 EN\n"
      "  special TPMS V7.10 EN\n"
      "  link Make\\MINI Make\\BMW EN\n"
      "  savefile Make\\BMW 0001.cbf notes.txt\n"
      "  undo Make\\BMW\n");
}

// Lines split on '\n' are trimmed, so CRLF input works. lineNumber counts blank and comment lines
// too, so errors point at the source line. Parsing stops at the first error and returns no partial
// card. Single-value directives (device, sn, system, scan) overwrite earlier ones, and the list
// directives append.
std::optional<CardDescription> ParseDescription(const QString& text, QString* error) {
  CardDescription card;
  int lineNumber = 0;
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
    return std::nullopt;
  };
  // "-" means no version.txt at all, while "" becomes an empty string, which BuildCard writes as
  // an empty version.txt.
  auto version = [](const QString& token) -> std::optional<QString> {
    if (token == QLatin1String("-")) return std::nullopt;
    return token;
  };
  for (const QString& raw : text.split('\n')) {
    ++lineNumber;
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const std::optional<QStringList> parsed = Tokens(line);
    if (!parsed) return fail(QStringLiteral("unbalanced quote"));
    QStringList t = *parsed;
    // A trimmed non-empty line always yields at least one token, so takeFirst cannot run on an
    // empty list. Directive words are matched ignoring case.
    const QString word = t.takeFirst().toLower();
    QString bad;

    if (word == "device") {
      if (t.isEmpty() || t.size() > 2) return fail("device SERIAL [MODEL]");
      card.deviceSerial = t[0];
      if (t.size() == 2) card.deviceModel = t[1];
    } else if (word == "sn") {
      if (t.size() != 1) return fail("sn TEXT (quote blanks)");
      card.snLine = t[0];
    } else if (word == "system") {
      // system replaces the system languages, while language appends to the tool languages across
      // repeated lines.
      if (t.isEmpty()) return fail("system VERSION [CODE...]");
      card.systemVersion = version(t.takeFirst());
      if (!ValidCodes(t, &bad)) return fail("unknown language code " + bad);
      card.systemLanguages = t;
    } else if (word == "language") {
      if (t.isEmpty() || !ValidCodes(t, &bad)) return fail("language CODE...");
      card.toolLanguages << t;
    } else if (word == "make" || word == "special") {
      // Path and version are taken before any check. special needs a single folder name with a
      // special prefix, so "special TPMS\x" fails, and make refuses such a path, so "make TPMS_EU
      // V1" fails.
      if (t.size() < 2) return fail(word + " PATH VERSION [CODE...]");
      PackageSpec package;
      package.kind = word == "make" ? PackageKind::Make : PackageKind::Special;
      package.path = Backslashed(t.takeFirst());
      package.version = version(t.takeFirst());
      if (!SafeRelative(package.path)) return fail("PATH must stay below Scan");
      if (!ValidCodes(t, &bad)) return fail("unknown language code " + bad);
      if (package.kind == PackageKind::Special &&
          (package.path.contains('\\') || !IsSpecialPath(package.path))) {
        return fail("special NAME: one folder name starting with EPB, OILRESET, TPMS, TPS, "
                    "BRT or DPF");
      }
      if (package.kind == PackageKind::Make && IsSpecialPath(package.path)) {
        return fail("this path is a special-function folder: use special");
      }
      package.languages = t;
      card.packages.push_back(package);
    } else if (word == "link") {
      // Only PATH is checked. TARGET is stored as written and resolved later by ExpectedInventory.
      if (t.size() < 2) return fail("link PATH TARGET [CODE...]");
      PackageSpec package;
      package.kind = PackageKind::Link;
      package.path = Backslashed(t.takeFirst());
      package.target = t.takeFirst();
      if (!SafeRelative(package.path) || IsSpecialPath(package.path)) {
        return fail("PATH must stay below Scan and not be a special-function folder");
      }
      if (!ValidCodes(t, &bad)) return fail("unknown language code " + bad);
      package.languages = t;
      card.packages.push_back(package);
    } else if (word == "savefile") {
      // Each FILE gives its own (path, file) pair, and a FILE may name sub-folders below savefile.
      if (t.size() < 2) return fail("savefile PATH FILE...");
      const QString path = Backslashed(t.takeFirst());
      if (!SafeRelative(path)) return fail("PATH must stay below Scan");
      for (const QString& file : t) {
        if (!SafeRelative(file)) return fail("FILE must stay below savefile");
        card.savefiles.emplace_back(path, Backslashed(file));
      }
    } else if (word == "undo") {
      if (t.size() != 1) return fail("undo PATH");
      // "/" is kept literally and stands for the card root; any other path is normalised and must
      // stay relative.
      const QString path = t[0] == "/" ? QStringLiteral("/") : Backslashed(t[0]);
      if (path != "/" && !SafeRelative(path)) return fail("PATH must stay below Scan");
      card.undo << path;
    } else if (word == "generate") {
      // ok stays false for an empty list, so a missing COUNT fails the same way as one that is not
      // a number.
      bool ok = false;
      const int count = t.isEmpty() ? 0 : t[0].toInt(&ok);
      if (!ok || count <= 0 || t.size() > 2) return fail("generate COUNT [PREFIX]");
      const QString prefix = t.size() == 2 ? t[1] : QStringLiteral("GEN");
      if (!SafeRelative(prefix) || prefix.contains('\\') || prefix.contains('/')) {
        return fail("PREFIX must be a plain name");
      }
      // For i = 123 with prefix GEN this gives Make\GEN01\GEN00123 with version V14.23 (10 + 123 %
      // 7 = 14) and EN CN FR, since 123 % 3 == 0. For i = 0 it gives Make\GEN00\GEN00000, V10.00
      // and the report 00000.cbf.
      for (int i = 0; i < count; ++i) {
        PackageSpec package;
        package.path = QStringLiteral("Make\\%1%2\\%1%3")
                           .arg(prefix)
                           .arg(i / 100, 2, 10, QChar('0'))
                           .arg(i, 5, 10, QChar('0'));
        package.version = QStringLiteral("V%1.%2").arg(10 + i % 7).arg(i % 100, 2, 10, QChar('0'));
        package.languages = i % 3 ? QStringList{"EN", "DE"} : QStringList{"EN", "CN", "FR"};
        package.generated = true;
        card.packages.push_back(package);
        if (i % 10 == 0) {
          card.savefiles.emplace_back(package.path,
                                      QStringLiteral("%1.cbf").arg(i, 5, 10, QChar('0')));
        }
      }
    } else if (word == "scan") {
      // Only a change of letter case is allowed, so the folder is still Scan when case is ignored.
      if (t.size() != 1 || t[0].compare("Scan", Qt::CaseInsensitive) != 0) {
        return fail("scan NAME: a spelling of Scan");
      }
      card.scanName = t[0];
    } else if (word == "names") {
      if (t.size() != 1 || t[0].toLower() != "upper") return fail("names upper");
      card.upperNames = true;
    } else if (word == "folder") {
      if (t.size() != 1 || !SafeRelative(t[0])) return fail("folder PATH");
      card.folders << Backslashed(t[0]);
    } else if (word == "file") {
      // A missing TEXT is stored as an empty string, which BuildCard writes as an empty file.
      if (t.isEmpty() || t.size() > 2 || !SafeRelative(t[0])) return fail("file PATH [TEXT]");
      card.files.emplace_back(Backslashed(t[0]), t.size() == 2 ? t[1] : QString());
    } else {
      return fail("unknown directive " + word);
    }
  }
  return card;
}

// A report file assembled byte by byte: a fixed signature, four 0x22 bytes, NUL-terminated Latin-1
// strings, a version stored as a float, a date, a count of name/value pairs and a fixed four-byte
// tail.
QByteArray ReportFile(const QString& name) {
  QByteArray data("Kestrin--MX.010000");
  data.append(4, char(0x22));  // type 1
  auto text = [&data](const QString& s) {
    data.append(s.toLatin1());
    data.append('\0');
  };
  auto u16 = [&data](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    data.append(b, 2);
  };
  text(QStringLiteral("Torvane test tool"));
  text(name);
  const float version = 10.25f;
  quint32 bits = 0;
  // memcpy takes the float's bit pattern without breaking aliasing rules, and qToLittleEndian
  // fixes the byte order whatever the host is.
  std::memcpy(&bits, &version, sizeof bits);
  char b[4];
  qToLittleEndian(bits, b);
  data.append(b, 4);
  data.append(4, '\0');
  text(QStringLiteral("2024-03-01 10:15"));
  // The count must match the number of name/value string pairs written just after it.
  u16(2);
  text(QStringLiteral("Engine speed"));
  text(QStringLiteral("800 rpm"));
  text(QStringLiteral("Coolant temperature"));
  text(QStringLiteral("90 C"));
  data.append("\xAA\x55\x33\x11", 4);
  return data;
}

// Writes in a fixed order and stops at the first failure, copying the writer's message into error
// when error is not null. Files written before the failure stay on disk.
bool BuildCard(const CardDescription& card, const QString& folder, QString* error) {
  Writer w(folder, card.upperNames);
  const QString scan = card.scanName;
  auto in = [&scan](const QString& path) { return scan + '\\' + path; };
  auto done = [&](bool ok) {
    if (!ok && error) *error = w.Error();
    return ok;
  };
  // The card root is created even for an empty description.
  if (!w.Folder(QString())) return done(false);

  if (card.deviceSerial) {
    const QByteArray device = Line("; Scan-tool device file") + Line("[Device]") +
                              Line("Serial=" + *card.deviceSerial) +
                              Line("Model=" + card.deviceModel);
    if (!w.File(in(w.Name(kDeviceFileName)), device)) return done(false);
  }
  if (card.snLine && !w.File(w.Name("SN.txt"), Line(*card.snLine))) return done(false);
  // The Scan folder is made up front only for a system version, system languages or packages; the
  // device file and tool languages still create it as a parent folder when they are written.
  if (card.systemVersion || !card.systemLanguages.isEmpty() || !card.packages.empty()) {
    if (!w.Folder(scan)) return done(false);
  }
  if (card.systemVersion) {
    // An empty version gives an empty version.txt, unlike a missing one, which writes no file.
    const QByteArray content = card.systemVersion->isEmpty() ? QByteArray()
                                                               : Line(*card.systemVersion);
    if (!w.File(in(w.Name("version.txt")), content)) return done(false);
  }
  for (const QString& code : card.systemLanguages) {
    if (!w.File(in(w.Name(code.toUpper() + ".cfg")), LanguageFile(code))) return done(false);
  }
  for (const QString& code : card.toolLanguages) {
    const QString resource = QStringLiteral("Language\\%1\\%1_text.cbf").arg(code.toUpper());
    // The resource path is upper-cased, but the content keeps the code's original case.
    if (!w.File(in(resource), "KESTRIN " + code.toLatin1())) return done(false);
  }

  const QByteArray bitmap = BitmapFile();
  // Special packages get no car.bmp, link packages also get link.txt, and generated ones get a
  // 512-byte data.lib. data.lib does not go through Name, so it stays lower case even with upper
  // names.
  for (const PackageSpec& package : card.packages) {
    const QString base = in(package.path) + '\\';
    if (!w.Folder(in(package.path))) return done(false);
    if (package.kind != PackageKind::Special && !w.File(base + w.Name("car.bmp"), bitmap)) {
      return done(false);
    }
    if (package.version) {
      const QByteArray content = package.version->isEmpty() ? QByteArray()
                                                             : Line(*package.version);
      if (!w.File(base + w.Name("version.txt"), content)) return done(false);
    }
    if (package.kind == PackageKind::Link &&
        !w.File(base + w.Name("link.txt"), Line(package.target))) {
      return done(false);
    }
    for (const QString& code : package.languages) {
      if (!w.File(base + w.Name(code.toUpper() + ".cfg"), LanguageFile(code))) return done(false);
    }
    if (package.generated && !w.File(base + "data.lib", QByteArray(512, '\x5A'))) {
      return done(false);
    }
  }
  // After the packages, so a package path decides the letter case of Make.
  if (!card.toolLanguages.isEmpty() || !card.packages.empty()) {
    // The card signature asks for both folders; a real card always has them.
    if (!w.Folder(in("Language")) || !w.Folder(in("Make"))) return done(false);
  }
  // A name ending in .cbf (any case) gets a report named after its base name, so "sub\0001.cbf"
  // gives "0001". Every other name gets a one-line text file.
  for (const auto& [path, file] : card.savefiles) {
    const QString target = in(path) + '\\' + w.Name("savefile") + '\\' + file;
    const QByteArray content = file.toUpper().endsWith(".CBF")
                                   ? ReportFile(QFileInfo(QString(file).replace('\\', '/'))
                                                    .completeBaseName())
                                   : Line("not a report");
    if (!w.File(target, content)) return done(false);
  }
  // "/" puts the flag in the card root; any other path puts it in that folder below Scan.
  for (const QString& path : card.undo) {
    const QString flag = w.Name("ks_undo_flag.txt");
    if (!w.File(path == "/" ? flag : in(path) + '\\' + flag, QByteArray())) return done(false);
  }
  // Folders and files are relative to the card root, not to Scan.
  for (const QString& path : card.folders) {
    if (!w.Folder(path)) return done(false);
  }
  for (const auto& [path, text] : card.files) {
    if (!w.File(path, text.isEmpty() ? QByteArray() : Line(text))) return done(false);
  }
  return true;
}

// A parse failure leaves its message in error and writes nothing to disk.
bool BuildCard(const QString& descriptionText, const QString& folder, QString* error) {
  const std::optional<CardDescription> card = ParseDescription(descriptionText, error);
  return card && BuildCard(*card, folder, error);
}

// root is in the program's backslash form. Expected paths always spell Scan this way, whatever
// scanName the card used.
CardInventory ExpectedInventory(const CardDescription& card, const QString& root) {
  QString cardRoot = root;
  if (!cardRoot.endsWith('\\')) cardRoot += '\\';
  const QString scan = cardRoot + QStringLiteral("Scan");
  auto full = [&scan](const QString& path) { return scan + '\\' + path; };
  // An undo path matches a package path only as a whole path, ignoring case; "/" flags the system
  // software.
  auto flagged = [&card](const QString& path) {
    return std::any_of(card.undo.begin(), card.undo.end(), [&path](const QString& u) {
      return u.compare(path, Qt::CaseInsensitive) == 0;
    });
  };
  auto find = [&card](const QString& path) -> const PackageSpec* {
    for (const PackageSpec& p : card.packages) {
      if (p.path.compare(path, Qt::CaseInsensitive) == 0) return &p;
    }
    return nullptr;
  };
  auto folderExists = [&card](const QString& path) {
    const QString prefix = path.toUpper() + '\\';
    const QString below = QStringLiteral("SCAN\\") + path.toUpper();
    return std::any_of(card.packages.begin(), card.packages.end(),
                       [&](const PackageSpec& p) { return p.path.toUpper().startsWith(prefix); }) ||
           std::any_of(card.folders.begin(), card.folders.end(), [&](const QString& f) {
             return f.toUpper() == below || f.toUpper().startsWith(below + '\\');
           });
  };

  CardInventory expected;
  CardPackage system;
  system.path = system.name = system.link = kOperatingSoftware;
  // The system shows V0.90 when its version is missing, empty or flagged by an undo at the root.
  system.version = card.systemVersion && !card.systemVersion->isEmpty() && !flagged("/")
                       ? *card.systemVersion
                       : QStringLiteral("V0.90");
  system.languages = LanguagesText(card.systemLanguages);

  std::set<QString> withReports;
  for (const PackageSpec& p : card.packages) {
    // Without version.txt or link.txt a marked folder is no package at all.
    if (p.kind == PackageKind::Make && !p.version) continue;
    // Paths are collected before the undo check, so a flagged package still counts for reports.
    // Special packages never count.
    if (p.kind != PackageKind::Special) withReports.insert(p.path.toUpper());
    if (flagged(p.path)) continue;

    CardPackage record;
    record.path = full(p.path);
    record.name = p.path.section('\\', -1);
    // For example SAS\BOSCH gives the name SAS_BOSCH. The test looks for the text SCAN\SAS
    // anywhere in the path, so a folder such as Scan\SASX matches too.
    if (record.path.toUpper().contains("SCAN\\SAS")) record.name.prepend("SAS_");
    record.languages = LanguagesText(p.languages);
    if (p.version) record.version = ExpectedVersion(*p.version);

    // The target's first name is found in the link's own path, and the target replaces everything
    // from there. For link Make\MINI with target Make\BMW, root\Scan\Make\MINI becomes
    // root\Scan\Make\BMW, and relative is Make\BMW. A link whose target is flagged, or whose
    // target is neither a package nor an existing folder, is left out.
    if (p.kind == PackageKind::Link) {
      record.link = p.target;
      const QString target = Backslashed(p.target);
      const QString first = target.section('\\', 0, 0).toUpper() + '\\';
      const qsizetype at = record.path.toUpper().indexOf(first);
      const QString linked =
          at >= 0 ? Backslashed(record.path.left(at) + target) : record.path;
      const QString relative =
          linked.startsWith(scan + '\\', Qt::CaseInsensitive) ? linked.mid(scan.size() + 1)
                                                              : QString();
      if (flagged(relative)) continue;
      if (const PackageSpec* t = find(relative)) {
        // A target package without version.txt gives an empty version, which becomes V5.00 below.
        record.version = t->version ? ExpectedVersion(*t->version) : QString();
      } else if (folderExists(relative)) {
        record.version.clear();
      } else {
        continue;  // the linked folder is missing
      }
    }
    if (record.version.isEmpty()) record.version = QStringLiteral("V5.00");
    expected.packages.push_back(record);
  }

  // Only .cbf files in the save folder of a make-with-version or link package count. For path
  // Make\BMW and file a\0001.cbf the record is folder ...\Make\BMW\savefile\a, its parent
  // ...\savefile, and name 0001.cbf. Without a sub-folder, cut is -1, so the folder is
  // ...\savefile and the name is the whole file.
  for (const auto& [path, file] : card.savefiles) {
    if (!withReports.count(path.toUpper()) || !file.toUpper().endsWith(".CBF")) continue;
    const QString saveFolder = full(path) + QStringLiteral("\\savefile");
    const qsizetype cut = file.lastIndexOf('\\');
    const QString folder = cut < 0 ? saveFolder : saveFolder + '\\' + file.left(cut);
    expected.backups.push_back(
        {folder, folder.left(folder.lastIndexOf('\\')), file.mid(cut + 1)});
  }
  // Sorted before the system entry is inserted, so the system stays first.
  SortInventory(expected);
  expected.packages.insert(expected.packages.begin(), system);
  return expected;
}

// A leading operating-software entry keeps its place, and the rest sort by path with
// case-sensitive QString order. That lets a read inventory and an expected one be compared entry
// by entry.
void SortInventory(CardInventory& inventory) {
  auto first = inventory.packages.begin();
  if (first != inventory.packages.end() && first->path == kOperatingSoftware) ++first;
  std::sort(first, inventory.packages.end(),
            [](const CardPackage& a, const CardPackage& b) { return a.path < b.path; });
  std::sort(inventory.backups.begin(), inventory.backups.end(),
            [](const BackupRecord& a, const BackupRecord& b) {
              return std::tie(a.folder, a.fileName) < std::tie(b.folder, b.fileName);
            });
}

// The drive letter is upper-cased and stored as a key under [Cards] with the folder's absolute
// path. The result is whatever WritePrivateProfileString returns.
bool AddSimulatedCard(const QString& cardsFile, QChar letter, const QString& folder) {
  return platform::WritePrivateProfileString(QStringLiteral("Cards"), QString(letter.toUpper()),
                                             QDir(folder).absolutePath(), cardsFile);
}

}  // namespace cardbuilder
