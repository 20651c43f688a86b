// Update runs through torvane-cli that once hung, wrote onto another tool's card, or ended with
// the success text after fetching nothing: two packages for one card folder, a card that is not
// the chosen tool's, and a newer client listed under another card folder.
#include <QThread>

#include "cli_fixture.h"
#include "support/zip_builder.h"

namespace cli_test {
namespace {

class CliRunScenarios : public CliTest {
 protected:
  // A tool of the demo account with a card of its own in T:, offered exactly `items`.
  void ToolWithCard(const char* serial, const QString& card,
                    const std::vector<QJsonObject>& items) {
    // Not an MX808: the demo catalogue offered to every MX808 stays out of the way.
    const int serialId = server_->AddTool(test_support::kDemoLogin, "TV-500", serial);
    ASSERT_GT(serialId, 0) << server_->Error().toStdString();
    for (QJsonObject item : items) {
      item["serial_id"] = serialId;
      ASSERT_GT(server_->AddCatalogueEntry(item), 0) << server_->Error().toStdString();
    }
    QDir(card_).removeRecursively();
    BuildCard(card);
  }

  // NAME_V6.00_20260101_LL.zip in the mirror, its files below the folder `top`.
  QString Archive(const QString& name, const QByteArray& top, const QByteArray& language) {
    const QString file = name + "_V6.00_20260101_" + language + ".zip";
    EXPECT_TRUE(test_zip::WriteZip(server_->MirrorFolder() + "/" + file,
                                   {test_zip::Folder(top + "/"),
                                    test_zip::File(top + "/version.txt", "V6.00"),
                                    test_zip::File(top + "/" + language + ".cfg", "cfg"),
                                    test_zip::File(top + "/car.bmp", "BM")}));
    return file;
  }

  static QJsonObject Item(const char* software, const char* language, const QString& sdPath,
                          const QString& file) {
    return {{"software", software}, {"version", "V6.00"}, {"language", language},
            {"file_path", file},    {"sd_path", sdPath},  {"release", "2026-01-01"}};
  }

  int CountSoap(const QString& operation) {
    return static_cast<int>(server_->ServiceOperations().count(operation));
  }
};

// LAND_ROVER's English archive comes along with LANDROVER (car_ini.txt makes them one make), and
// LAND_ROVER's own row then fetches the German one: two queue items for one folder.
TEST_F(CliRunScenarios, AMakeAndItsAliasInTwoLanguagesAreBothInstalled) {
  Login();
  ToolWithCard("MX80811111111",
               "device MX80811111111 TV-500\nsystem V9.00 EN\nlanguage EN DE\n",
               {Item("LANDROVER", "EN", "Scan/Make/LANDROVER", Archive("LANDROVER", "LANDROVER", "EN")),
                Item("LAND_ROVER", "EN", "Scan/Make/LAND_ROVER", Archive("LAND_ROVER", "LAND_ROVER", "EN")),
                Item("LAND_ROVER", "DE", "Scan/Make/LAND_ROVER", Archive("LAND_ROVER", "LAND_ROVER", "DE"))});
  QFile aliases(home_ + "/car_ini.txt");
  ASSERT_TRUE(aliases.open(QIODevice::WriteOnly));
  aliases.write("LAND_ROVER\tLANDROVER\n");
  aliases.close();

  const CliRun update = Run({"update", "MX80811111111", "--drive", "T", "--json"});

  ASSERT_EQ(update.exitCode, 0) << update.err.toStdString() << update.out.toStdString();
  const QJsonObject outcome = Json(update).object();
  EXPECT_EQ(outcome["status"].toString(), Text("FFFF04000004"));
  for (const QJsonValue& p : outcome["packages"].toArray()) {
    EXPECT_EQ(p["status"].toString(), Text("FF040000001A")) << p["name"].toString().toStdString();
  }
  for (const char* file : {"LANDROVER/EN.cfg", "LAND_ROVER/EN.cfg", "LAND_ROVER/DE.cfg"}) {
    EXPECT_TRUE(QFileInfo::exists(card_ + "/Scan/Make/" + file)) << file;
  }
  const CliRun inventory = Run({"inventory", "T", "--json"});
  std::map<QString, QString> languages;
  for (const QJsonValue& p : Json(inventory).array()) {
    QStringList codes;
    for (const QJsonValue& code : p["languages"].toArray()) codes << code.toString();
    languages[p["name"].toString()] = codes.join('|');
  }
  EXPECT_EQ(languages["LANDROVER"], "EN");
  EXPECT_EQ(languages["LAND_ROVER"], "EN|DE");
}

// The card in T: is the demo tool's; asking for another tool of the account changes nothing.
TEST_F(CliRunScenarios, ACardOfAnotherToolIsRefusedAndLeftAlone) {
  Login();
  ToolWithCard("MX80822222222", kDemoCard,
               {Item("BENZ", "EN", "Scan/Make/BENZ", Archive("BENZ_OTHER", "BENZ", "EN"))});
  const TreeSnapshot before = Snapshot(card_);
  server_->ClearRequests();

  for (const char* command : {"check", "update"}) {
    SCOPED_TRACE(command);
    const CliRun run = Run({command, "MX80822222222", "--drive", "T"});
    EXPECT_EQ(run.exitCode, 2) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(kDemoSerial)) << run.err.toStdString();
  }
  EXPECT_EQ(Snapshot(card_), before);
  EXPECT_TRUE(MirrorRequests().isEmpty());
  EXPECT_EQ(CountSoap("PostBackServer"), 0);
  EXPECT_EQ(CountSoap("ProductUpdateInfro"), 0);

  // A blank card takes any tool's software, as before.
  QDir(card_).removeRecursively();
  BuildCard("system V9.00 EN\nlanguage EN\n");
  const CliRun blank = Run({"check", "MX80822222222", "--drive", "T", "--json"});
  EXPECT_EQ(blank.exitCode, 0) << blank.err.toStdString();
  QStringList offered;
  for (const QJsonValue& row : Json(blank).array()) offered << row["name"].toString();
  EXPECT_TRUE(offered.contains("BENZ")) << offered.join(',').toStdString();
}

// A newer client whose sd_path is empty, or names another folder than its software: fetched and
// handed to the updater program, never shown as installed.
TEST_F(CliRunScenarios, ANewerClientUnderAnotherFolderIsFetchedAndHandedOver) {
  Login();
  // The test's program folder is a plain portable copy: the hand-over gets the fetched archive
  // and says honestly that this copy cannot replace its own files.
  const char* serials[] = {"MX80833333333", "MX80844444444"};
  const char* sdPaths[] = {"", "Tools/Client"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(sdPaths[i]);
    const QString archive = QString("UPDATETOOLS%1_V9.00_20260101_EN.zip").arg(i);
    ASSERT_TRUE(test_zip::WriteZip(server_->MirrorFolder() + "/" + archive,
                                   {test_zip::File("Torvane/Installer.exe", QByteArray(4096, 'x'))}));
    QJsonObject client = Item("UPDATETOOLS", "EN", sdPaths[i], archive);
    client["version"] = "V9.00";
    ToolWithCard(serials[i], QString("device %1 TV-500\nsystem V9.00 EN\nlanguage EN\n").arg(serials[i]),
                 {client});

    const CliRun update = Run({"update", serials[i], "--drive", "T", "--json"});

    EXPECT_TRUE(QFileInfo::exists(home_ + "/Update/" + archive));
    const QJsonObject outcome = Json(update).object();
    EXPECT_NE(update.exitCode, 0) << update.out.toStdString();
    EXPECT_FALSE(outcome["clientUpdated"].toBool()) << update.out.toStdString();
    // The hand-over was reached with this very archive, whatever the card folder.
    EXPECT_TRUE(outcome["status"].toString().contains(archive)) << update.out.toStdString();
    bool listed = false;
    for (const QJsonValue& p : outcome["packages"].toArray()) {
      if (p["name"].toString() != "UPDATETOOLS") continue;
      listed = true;
      EXPECT_NE(p["status"].toString(), Text("FF040000001A"));
    }
    EXPECT_TRUE(listed) << update.out.toStdString();
  }
}

}  // namespace
}  // namespace cli_test
