// drives, identify, inventory and delete on real card trees.
#include "cli_fixture.h"
#include "support/immutable_file.h"

namespace cli_test {
namespace {

// Builds simulated card trees in temporary folders, registers each as a drive letter in the
// program folder's cards.cfg, and runs the card commands against them. The checks cover listing
// drives, identifying a card's serial and the file it came from, reading the inventory, and
// deleting packages together with those tied to them by aliases or reference files, including a
// deletion that partly fails when a file cannot be removed. Results are read from exit codes,
// printed library texts, JSON output and the card folders left behind.
class CliCardTest : public CliTest {};

TEST_F(CliCardTest, ListsTheCardIdentifiesItAndReadsItsInventory) {
  CliRun run = Run({"drives", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonArray drives = Json(run).array();
  ASSERT_FALSE(drives.isEmpty());
  // T: is the drive the fixture registers for the demo card.
  EXPECT_EQ(drives[0]["drive"].toString(), "T:\\");
  EXPECT_TRUE(drives[0]["card"].toBool());
  EXPECT_TRUE(drives[0]["freeSpace"].toString().startsWith('('));

  // The bare letter, lower case with colon, and the full root all name the same drive.
  for (const char* drive : {"T", "t:", "T:\\"}) {
    run = Run({"identify", drive});
    EXPECT_EQ(run.exitCode, 0) << drive;
    EXPECT_EQ(run.out.trimmed(), kDemoSerial) << drive;
  }

  run = Run({"inventory", "T"});
  ASSERT_EQ(run.exitCode, 0);
  const QStringList lines = run.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 4) << run.out.toStdString();  // heading, system, two makes
  EXPECT_TRUE(lines[1].startsWith("OS-SOFTWARE")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("V9.00"));
}

// identify --json names the file the serial came from; fromSnFile stays the run's own flag,
// which an SN.txt beside a device file sets too.
TEST_F(CliCardTest, IdentifyNamesTheFileTheSerialCameFrom) {
  struct Case {
    QChar letter;
    const char* card;
    const char* serial;
    const char* serialFile;
    bool fromSnFile;
  };
  // U has both a device file and an SN.txt line, and the serial comes from the device file; W has
  // only an SN.txt line whose lower-case value yields the upper-case first thirteen characters; X
  // has no serial at all.
  const Case cases[] = {
      {'U', "device MX80800654321 MX808\nsn MX31000999999ABCDEF\n", "MX80800654321", "Scan\\device.ini", true},
      {'V', "device MX80800654321 MX808\n", "MX80800654321", "Scan\\device.ini", false},
      {'W', "sn mx31000999999ABCDEF\nlanguage EN\n", "MX31000999999", "SN.txt", true},
      {'X', "language EN\n", "", "", false},
  };
  for (const Case& c : cases) {
    const QString folder = dir_.path() + "/card" + c.letter;
    QString error;
    // Each case gets its own folder and drive letter, all registered before any is identified.
    ASSERT_TRUE(cardbuilder::BuildCard(QString(c.card), folder, &error)) << error.toStdString();
    ASSERT_TRUE(cardbuilder::AddSimulatedCard(home_ + "/cards.cfg", c.letter, folder));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const CliRun run = Run({"identify", QString(c.letter), "--json"});
    // A card without a serial ends with 1 and still prints the JSON, with empty fields.
    EXPECT_EQ(run.exitCode, *c.serial ? 0 : 1) << run.err.toStdString();
    const QJsonObject identity = Json(run).object();
    EXPECT_EQ(identity["serial"].toString(), c.serial);
    EXPECT_EQ(identity["serialFile"].toString(), c.serialFile);
    EXPECT_EQ(identity["fromSnFile"].toBool(), c.fromSnFile);
  }
}

TEST_F(CliCardTest, DeletesTheNamedPackagesWithTheirRelatedOnes) {
  // Added on top of the demo card built in SetUp, whose system, EOBD and BENZ packages remain.
  BuildCard(
      "make Make\\LAND_ROVER V1.00 EN\n"
      "make Make\\LANDROVER V1.00 EN\n"
      "make Make\\SMART V2.00 EN DE\n"
      "make SAS\\HONDA V1.00 EN\n"
      "file Scan/Make/BENZ/friend.txt \"Scan\\Make\\SMART\"\n"
      "file Scan/Make/BENZ/Data/deep/file.dat data\n");
  // One tab-separated alias line, tying LAND_ROVER to LANDROVER and RANGE ROVER.
  QFile aliases(home_ + "/car_ini.txt");
  ASSERT_TRUE(aliases.open(QIODevice::WriteOnly));
  aliases.write("LAND_ROVER\tLANDROVER\tRANGE ROVER\n");
  aliases.close();

  // The lower-case name still matches LAND_ROVER.
  const CliRun run = Run({"delete", "T", "land_rover", "BENZ"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // LANDROVER goes along through the alias line, SMART through the reference file in the BENZ
  // folder.
  EXPECT_TRUE(run.out.contains(Text("FFEE09000026").arg("LANDROVER"))) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(Text("FFEE09000026").arg("SMART")));
  EXPECT_TRUE(run.out.contains(Text("FFFF08000000")));

  // The folders are emptied; what is left is the system, EOBD and the SAS package.
  EXPECT_TRUE(QDir(card_ + "/Scan/Make/BENZ").isEmpty());
  EXPECT_TRUE(QDir(card_ + "/Scan/Make/SMART").isEmpty());
  std::set<QString> names;
  for (const QJsonValue& p : Json(Run({"inventory", "T", "--json"})).array()) names.insert(p["name"].toString());
  EXPECT_EQ(names, (std::set<QString>{"OS-SOFTWARE", "EOBD", "SAS_HONDA"}));
}

TEST_F(CliCardTest, ADeletionThatLeavesAPackageNamesItAndFails) {
  BuildCard(kDemoCard);
  test_support::ImmutableFile lock;
  // Skipped when the file cannot be made immutable here, since nothing would then make the
  // deletion fail.
  if (!lock.Set(card_ + "/Scan/Make/BENZ/version.txt")) GTEST_SKIP() << lock.Error().toStdString();

  const CliRun run = Run({"delete", "T", "BENZ", "EOBD"});
  // Exit code 1, with the package left named on standard error and the final success text not
  // printed.
  EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
  EXPECT_TRUE(run.err.contains(Text("FFEE05000006").arg("BENZ"))) << run.err.toStdString();
  EXPECT_FALSE(run.out.contains(Text("FFFF08000000"))) << run.out.toStdString();
  EXPECT_TRUE(QDir(card_ + "/Scan/Make/EOBD").isEmpty());  // the other one still went
  EXPECT_TRUE(QFileInfo::exists(card_ + "/Scan/Make/BENZ/version.txt"));
}

}  // namespace
}  // namespace cli_test
