// What scripts/demo does, asserted: sign in, check, update everything offered for the demo
// card, and the card afterwards; then a second check and a second update.
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <set>

#include <QRegularExpression>

#include "cli_fixture.h"
#include "support/zip_builder.h"
#include "platform/ini_file.h"

namespace cli_test {
namespace {

constexpr char kArchivePassword[] = "quillbrookx_Arc$%^";

// Every file entry of an archive: name -> bytes (encrypted entries read with the password).
std::map<QString, QByteArray> ArchiveFiles(const QString& path) {
  std::map<QString, QByteArray> files;
  QuaZip zip(path);
  EXPECT_TRUE(zip.open(QuaZip::mdUnzip)) << path.toStdString();
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    const QString name = zip.getCurrentFileName();
    if (name.endsWith('/')) continue;
    QuaZipFileInfo64 info;
    EXPECT_TRUE(zip.getCurrentFileInfo(&info));
    QuaZipFile entry(&zip);
    EXPECT_TRUE(entry.open(QIODevice::ReadOnly, (info.flags & 1) ? kArchivePassword : nullptr));
    files[name] = entry.readAll();
    entry.close();
    EXPECT_EQ(entry.getZipError(), UNZ_OK) << name.toStdString();
  }
  return files;
}

class CliUpdateTest : public CliTest {};

TEST_F(CliUpdateTest, BringsTheDemoCardUpToDateAndASecondRunFetchesNothing) {
  Login();

  // What the service offers for the card: every package of the MX808, in the newest version.
  CliRun check = Run({"check", kDemoSerial, "--drive", "T", "--json"});
  ASSERT_EQ(check.exitCode, 0) << check.err.toStdString();
  std::map<QString, QString> offered;  // row name -> version
  for (const QJsonValue& row : Json(check).array()) {
    offered[row["name"].toString()] = row["version"].toString();
    EXPECT_TRUE(row["ticked"].toBool());
  }
  const std::map<QString, QString> expected = {
      {"OS-SOFTWARE", "V10.20"}, {"BENZ", "V12.00"},     {"EOBD", "V10.20"},
      {"TOYOTA", "V9.30"},       {"SAS_HONDA", "V2.10"}, {"TPMS", "V3.05"}};
  EXPECT_EQ(offered, expected);

  // With logging on, the log's lines go to standard error and the JSON stays readable.
  ASSERT_TRUE(platform::WritePrivateProfileString("LogFile", "CurrentSet", "1", home_ + "/Dovalink.cfg"));
  server_->ClearRequests();
  const CliRun update = Run({"update", kDemoSerial, "--drive", "T", "--json"});
  ASSERT_EQ(update.exitCode, 0) << update.err.toStdString() << update.out.toStdString();
  EXPECT_FALSE(QDir(home_).entryList({"Log_Download_*"}).isEmpty());
  const QJsonObject outcome = Json(update).object();
  ASSERT_FALSE(outcome.isEmpty()) << update.out.toStdString();
  EXPECT_EQ(outcome["status"].toString(), Text("FFFF04000004"));
  EXPECT_EQ(outcome["exitCode"].toInt(), 0);
  std::set<QString> installed;
  for (const QJsonValue& p : outcome["packages"].toArray()) {
    EXPECT_EQ(p["status"].toString(), Text("FF040000001A")) << p["name"].toString().toStdString();
    installed.insert(p["name"].toString());
  }
  EXPECT_EQ(installed.size(), expected.size());
  EXPECT_FALSE(MirrorRequests().isEmpty());

  // The files on the card are the archives' contents: every archive in the Update folder,
  // extracted below its package folder's parent (the card root for the operating software),
  // languages in the order the list gives them, a later archive's file replacing an earlier.
  std::map<QString, QString> sdPathOf;  // archive file name -> sd_path
  for (const QJsonValue& entry : QJsonDocument::fromJson(server_->Admin("GET", "catalogue")).array()) {
    sdPathOf[QFileInfo(entry["file_path"].toString()).fileName()] = entry["sd_path"].toString();
  }
  QStringList archives = QDir(home_ + "/Update").entryList({"*.zip"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(archives.isEmpty());
  std::map<QString, QByteArray> files;  // card-relative path -> bytes
  for (const QString& archive : archives) {
    ASSERT_TRUE(sdPathOf.count(archive)) << archive.toStdString();
    const QString sdPath = sdPathOf[archive];
    const QString base = sdPath.isEmpty() ? QString() : sdPath.left(sdPath.lastIndexOf('/') + 1);
    for (const auto& [name, bytes] : ArchiveFiles(home_ + "/Update/" + archive)) files[base + name] = bytes;
  }
  ASSERT_TRUE(files.count("Scan/version.txt"));
  for (const auto& [path, bytes] : files) {
    QFile onCard(card_ + "/" + path);
    ASSERT_TRUE(onCard.open(QIODevice::ReadOnly)) << path.toStdString();
    if (path == "Scan/version.txt") {
      // The job writes the installed system version there after the installation.
      EXPECT_EQ(onCard.readAll().trimmed(), "V10.20");
      continue;
    }
    EXPECT_TRUE(onCard.readAll() == bytes) << path.toStdString();
  }

  // No undo flag anywhere on the card.
  for (const auto& [path, info] : Snapshot(card_)) {
    EXPECT_FALSE(QFileInfo(path).fileName().compare("ks_undo_flag.txt", Qt::CaseInsensitive) == 0)
        << path.toStdString();
  }

  // The inventory now names every package in the version installed (the card's version rule
  // reads anything below 5 as V5.00).
  const CliRun inventory = Run({"inventory", "T", "--json"});
  ASSERT_EQ(inventory.exitCode, 0);
  std::map<QString, QString> onCard;
  for (const QJsonValue& p : Json(inventory).array()) onCard[p["name"].toString()] = p["version"].toString();
  std::map<QString, QString> normalised = expected;
  normalised["SAS_HONDA"] = normalised["TPMS"] = "V5.00";
  EXPECT_EQ(onCard, normalised);

  // A second check offers nothing, and a second update downloads nothing.
  check = Run({"check", kDemoSerial, "--drive", "T"});
  ASSERT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out.trimmed(), Text("FFFF0400000C"));
  check = Run({"check", kDemoSerial, "--drive", "T", "--json"});
  EXPECT_TRUE(Json(check).array().isEmpty()) << check.out.toStdString();

  const TreeSnapshot before = Snapshot(card_);
  server_->ClearRequests();
  const CliRun again = Run({"update", kDemoSerial, "--drive", "T"});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(again.out.trimmed(), Text("FFFF0400000C"));
  EXPECT_TRUE(MirrorRequests().isEmpty());
  EXPECT_EQ(Snapshot(card_), before);
}

TEST_F(CliUpdateTest, UpdatesTheNamedPackagesInTheChosenVersionWithProgressLines) {
  Login();
  // An older BENZ on the card, so that both offered BENZ versions are newer.
  QFile version(card_ + "/Scan/Make/BENZ/version.txt");
  ASSERT_TRUE(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
  version.write("V11.00\r\n");
  version.close();
  const CliRun update =
      Run({"update", kDemoSerial, "--drive", "T", "BENZ", "--version", "benz=v11.50"});
  ASSERT_EQ(update.exitCode, 0) << update.err.toStdString() << update.out.toStdString();
  // The operating software goes with every update of this tool; nothing else was asked for.
  EXPECT_TRUE(update.out.contains(Text("FFEE0900002D").arg("OS-SOFTWARE"))) << update.out.toStdString();
  EXPECT_FALSE(update.out.contains("EOBD"));
  // One line per package and status, with its size; the final text ends the output.
  EXPECT_TRUE(update.out.contains(Text("FF0400000016") + "......   1/2")) << update.out.toStdString();
  EXPECT_TRUE(update.out.contains(QRegularExpression("BENZ  [0-9.]+KB  " +
                                                     QRegularExpression::escape(Text("FF0400000017")))))
      << update.out.toStdString();
  EXPECT_TRUE(update.out.trimmed().endsWith(Text("FFFF04000004")));

  const CliRun inventory = Run({"inventory", "T", "--json"});
  std::map<QString, QString> onCard;
  for (const QJsonValue& p : Json(inventory).array()) onCard[p["name"].toString()] = p["version"].toString();
  EXPECT_EQ(onCard["BENZ"], "V11.50");
  EXPECT_EQ(onCard["OS-SOFTWARE"], "V10.20");
  EXPECT_EQ(onCard["EOBD"], "V10.00");
  EXPECT_EQ(onCard.count("TOYOTA"), 0u);
}

TEST_F(CliUpdateTest, AFriendListNamingTheParentLeavesTheOtherPackagesAndTheIdentity) {
  Login();
  QFile friends(card_ + "/Scan/Make/EOBD/friend.txt");
  ASSERT_TRUE(friends.open(QIODevice::WriteOnly));
  friends.write("..\r\n.\r\n\r\n..\\..\r\nLanguage\r\n");
  friends.close();
  const TreeSnapshot before = Snapshot(card_);

  const CliRun update = Run({"update", kDemoSerial, "--drive", "T", "EOBD"});
  ASSERT_EQ(update.exitCode, 0) << update.err.toStdString() << update.out.toStdString();

  const TreeSnapshot after = Snapshot(card_);
  for (const auto& [path, info] : before) {
    if (path.startsWith("Scan/Make/EOBD")) continue;
    EXPECT_TRUE(after.count(path)) << path.toStdString();
  }
  const CliRun identify = Run({"identify", "T"});
  EXPECT_EQ(identify.exitCode, 0);
  EXPECT_EQ(identify.out.trimmed(), kDemoSerial);
  std::map<QString, QString> onCard;
  for (const QJsonValue& p : Json(Run({"inventory", "T", "--json"})).array()) {
    onCard[p["name"].toString()] = p["version"].toString();
  }
  EXPECT_TRUE(onCard.count("OS-SOFTWARE"));
  EXPECT_EQ(onCard["EOBD"], "V10.20");
  EXPECT_EQ(onCard["BENZ"], "V11.50");  // untouched
}

// The catalogue's file paths are paths, not addresses: a blank, a non-ASCII letter, '#' or '?'
// in a folder or file name must reach the mirror encoded, and what is already encoded stays.
TEST_F(CliUpdateTest, FilePathsWithBlanksAndOtherCharactersDownload) {
  Login();
  const QString tool = kDemoSerial;
  const int serialId = test_support::kDemoMx808SerialId;
  const struct {
    const char* software;
    QString filePath;  // as the catalogue gives it
    QString onMirror;  // the file's path below the mirror folder
  } packages[] = {
      {"LANDROVER", "Make/LAND ROVER/LANDROVER_V6.00_20240101_EN.zip",
       "Make/LAND ROVER/LANDROVER_V6.00_20240101_EN.zip"},
      {"CITROEN", QString::fromUtf8("Make/Citro\xc3\xabn #2?/CITROEN_V6.00_20240101_EN.zip"),
       QString::fromUtf8("Make/Citro\xc3\xabn #2?/CITROEN_V6.00_20240101_EN.zip")},
      {"ALFA", "Make/ALFA%20ROMEO/ALFA_V6.00_20240101_EN.zip",
       "Make/ALFA ROMEO/ALFA_V6.00_20240101_EN.zip"},
  };
  for (const auto& p : packages) {
    const QString native = server_->MirrorFolder() + "/" + p.onMirror;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(native).path()));
    const QByteArray folder = QByteArray(p.software) + "/";
    ASSERT_TRUE(test_zip::WriteZip(native, {test_zip::Folder(folder),
                                            test_zip::File(folder + "car.bmp", "BM"),
                                            test_zip::File(folder + "version.txt", "V6.00")}));
    ASSERT_GT(server_->AddCatalogueEntry({{"software", p.software}, {"version", "V6.00"},
                                          {"language", "EN"}, {"file_path", p.filePath},
                                          {"sd_path", QString("Scan/Make/") + p.software},
                                          // The suite shares the devserver: every row it
                                          // offers later has a description.
                                          {"update_info", "Odd characters in the path."},
                                          {"serial_id", serialId}}),
              0);
  }
  server_->ClearRequests();
  const CliRun run =
      Run({"update", tool, "--drive", "T", "LANDROVER", "CITROEN", "ALFA", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
  std::map<QString, QString> onCard;
  for (const QJsonValue& p : Json(Run({"inventory", "T", "--json"})).array()) {
    onCard[p["name"].toString()] = p["version"].toString();
  }
  for (const auto& p : packages) EXPECT_EQ(onCard[p.software], "V6.00") << p.software;
  QStringList paths;  // as the mirror decoded them
  for (const QJsonValue& request : MirrorRequests()) paths << request["path"].toString();
  for (const auto& p : packages) {
    EXPECT_TRUE(paths.contains("/mirror/" + p.onMirror)) << paths.join(' ').toStdString();
  }
}

// A tool the service has nothing for answers "UPGRADE_EMPTY": check and update print the
// service's text and end with 0, as when the card already holds everything offered.
TEST_F(CliUpdateTest, NoUpdateFromTheServiceIsNotARefusal) {
  Login();
  const QString tool = "MX9000000001";
  ASSERT_GT(server_->AddTool("demo", "MX90", tool, false, "FORD"), 0) << server_->Error().toStdString();
  ReplaceCard("device MX9000000001 MX90\nlanguage EN\n");
  const QString noUpdate = Text("FFFF0400000B");
  const TreeSnapshot card = Snapshot(card_);
  server_->ClearRequests();
  for (const char* command : {"check", "update"}) {
    SCOPED_TRACE(command);
    CliRun run = Run({command, tool, "--drive", "T"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), noUpdate);
    EXPECT_TRUE(run.err.trimmed().isEmpty()) << run.err.toStdString();
  }
  CliRun run = Run({"check", tool, "--drive", "T", "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(Json(run).isArray() && Json(run).array().isEmpty()) << run.out.toStdString();
  run = Run({"update", tool, "--drive", "T", "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(Json(run).object()["status"].toString(), noUpdate) << run.out.toStdString();
  EXPECT_TRUE(Json(run).object()["packages"].toArray().isEmpty());

  // Nothing was fetched, changed or asked beyond the offer.
  EXPECT_TRUE(MirrorRequests().isEmpty());
  for (const QJsonValue& request : server_->Requests("/webs/")) {
    EXPECT_FALSE(request["soap_action"].toString().contains("PostBackServer"));
  }
  EXPECT_EQ(Snapshot(card_), card);
}

// Each row's description, as the page's description box shows it: always in the JSON, in the
// plain listing when asked for.
TEST_F(CliUpdateTest, CheckShowsTheRowsDescriptions) {
  Login();
  const std::map<QString, QString> info = {
      {"EOBD", "Adds 2024 models.\r\nReads freeze frames faster."},
      {"TOYOTA", "Hybrid battery tests."}};

  const CliRun json = Run({"check", kDemoSerial, "--drive", "T", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
  std::set<QString> described;
  for (const QJsonValue& row : Json(json).array()) {
    const QString name = row["name"].toString();
    ASSERT_TRUE(row.toObject().contains("description")) << name.toStdString();
    EXPECT_FALSE(row["description"].toString().isEmpty()) << name.toStdString();
    if (!info.count(name)) continue;
    described.insert(name);
    QString expected;
    const QJsonArray languages = row["languages"].toArray();
    for (const QJsonValue& language : languages) {
      expected += language.toString() + " : " + info.at(name) + "\r\n";
    }
    if (languages.size() == 1) expected.remove(0, 5);  // one language: no "EN : " in front
    EXPECT_EQ(row["description"].toString(), expected) << name.toStdString();
  }
  EXPECT_EQ(described.size(), info.size());

  const CliRun plain = Run({"check", kDemoSerial, "--drive", "T"});
  ASSERT_EQ(plain.exitCode, 0);
  EXPECT_FALSE(plain.out.contains("Hybrid battery tests.")) << plain.out.toStdString();

  const CliRun withDescriptions = Run({"check", kDemoSerial, "--drive", "T", "--descriptions"});
  ASSERT_EQ(withDescriptions.exitCode, 0) << withDescriptions.err.toStdString();
  const QStringList lines = withDescriptions.out.split('\n');
  const qsizetype toyota = lines.indexOf(QRegularExpression("^\\d{3} TOYOTA$"));
  ASSERT_GE(toyota, 0) << withDescriptions.out.toStdString();
  EXPECT_EQ(lines.value(toyota + 1), "  Hybrid battery tests.");
  const qsizetype eobd = lines.indexOf(QRegularExpression("^\\d{3} EOBD$"));
  ASSERT_GE(eobd, 0);
  EXPECT_TRUE(lines.mid(eobd + 1, 4).contains("  EN : Adds 2024 models."));
  EXPECT_TRUE(lines.mid(eobd + 1, 4).contains("  Reads freeze frames faster."));
  EXPECT_FALSE(withDescriptions.out.contains('\r'));
  // The table itself is what the plain listing prints.
  EXPECT_TRUE(withDescriptions.out.startsWith(plain.out)) << withDescriptions.out.toStdString();
}

}  // namespace
}  // namespace cli_test
