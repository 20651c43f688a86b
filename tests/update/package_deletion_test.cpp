// Deleting installed packages: display names, languages, related rows and the worker that
// empties the folders.
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <iostream>

#include "card/inventory.h"
#include "support/temp_card.h"
#include "support/immutable_file.h"
#include "update/list_view.h"
#include "update/package_deletion.h"

namespace update_test {
namespace {

using test_support::TempCard;

TEST(PackageDeletion, DisplayNames) {
  const struct {
    const char* folder;
    const char* name;
  } cases[] = {
      {"OS-SOFTWARE", "OS-SOFTWARE"},
      {"E:\\Scan\\Make\\BENZ", "BENZ"},
      {"E:\\Scan\\SAS\\Golf", "SAS_Golf"},
      {"E:\\Scan\\DPF\\Golf", "DPF_Golf"},
      {"E:\\Scan\\SASX\\Golf", "Golf"},
  };
  for (const auto& c : cases) EXPECT_EQ(InstalledDisplayName(c.folder), c.name) << c.folder;
}

TEST(PackageDeletion, LanguagesFollowTheLanguageTable) {
  TempCard card(test_support::kBareCard, 'K');
  card.Package("Scan/Make/BMW", "V1.00", {"FR", "DE", "EN"});
  card.Write("Scan/Make/BMW/XX.cfg", "not a code");
  EXPECT_EQ(InstalledLanguages("K:\\Scan\\Make\\BMW"), "EN|DE|FR");
  card.Write("Scan/Make/NONE/car.bmp", "BM");
  EXPECT_EQ(InstalledLanguages("K:\\Scan\\Make\\NONE"), "");
}

TEST(PackageDeletion, RelatedRowsComeFromAliasesAndFriendFiles) {
  TempCard card(test_support::kBareCard, 'K');
  for (const char* make : {"LAND_ROVER", "LANDROVER", "RANGE ROVER", "BENZ", "SMART", "MINI", "EOBD"}) {
    card.Package(QString("Scan/Make/") + make, "V1.00");
  }
  // Lines that leave the card, or the package's parent as the installer reads them, are
  // ignored, whatever they name.
  card.Write("Scan/Make/BENZ/friend.txt",
             "Scan\\Make\\SMART\r\n\\Scan\\Make\\EOBD\r\n..\\..\\..\\MINI\r\nC:\\Scan\\Make\\EOBD\r\n"
             "..\\EOBD\r\n");
  std::vector<InstalledRecord> records;
  for (const CardPackage& p : ReadInventory("K:\\").packages) records.push_back(MakeInstalledRecord(p.path, p.version));
  auto row = [&records](const QString& name) {
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].name == name) return static_cast<int>(i);
    return -1;
  };
  const std::map<QString, QString> aliases = {{"LANDROVER", "LAND_ROVER"}, {"RANGE ROVER", "LAND_ROVER"}};

  auto names = [&](const std::vector<int>& rows) {
    std::set<QString> out;
    for (int r : rows) out.insert(records[static_cast<size_t>(r)].name);
    return out;
  };
  EXPECT_EQ(names(RowsToDelete(records, {row("LAND_ROVER")}, aliases)),
            (std::set<QString>{"LAND_ROVER", "LANDROVER", "RANGE ROVER"}));
  // Only the canonical name brings its aliases, not the other way round.
  EXPECT_EQ(names(RowsToDelete(records, {row("LANDROVER")}, aliases)), (std::set<QString>{"LANDROVER"}));
  EXPECT_EQ(names(RowsToDelete(records, {row("BENZ")}, aliases)), (std::set<QString>{"BENZ", "SMART"}));
  const std::vector<int> rows = RowsToDelete(records, {row("SMART"), row("BENZ")}, aliases);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
}

// Records the rows the worker deletes.
class RowLog : public ListCellTable {
 public:
  void DeleteRow(int row) override {
    deleted.push_back(row);
    ListCellTable::DeleteRow(row);
  }
  std::vector<int> deleted;
};

TEST(PackageDeletion, WorkerEmptiesFoldersAndDeletesRowsAsTheyMoveUp) {
  TempCard card(test_support::kBareCard, 'K');
  card.Package("Scan/Make/A", "V1.00");
  card.Package("Scan/Make/B", "V1.00");
  card.Write("Scan/Make/B/Data/deep/x.dat", "x");
  QFile::setPermissions(card.Native("Scan/Make/B/Data/deep/x.dat"), QFileDevice::ReadOwner);
  // A link out of the package folder is removed as a link; what it points to stays.
  QTemporaryDir outside;
  QFile keep(outside.path() + "/keep.txt");
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.write("keep");
  keep.close();
  ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                      QFile::encodeName(card.Native("Scan/Make/B/link")).constData()),
            0);

  RowLog list;
  for (int i = 0; i < 6; ++i) list.AppendRow({QString::number(i)});
  int files = 0;
  const DeletionResult result = DeletePackageFolders({"K:\\Scan\\Make\\A", "K:\\Scan\\Make\\B"}, {2, 5},
                                                    &list, [&files] { ++files; });
  EXPECT_EQ(result.failures, 0);
  EXPECT_TRUE(result.AllRemoved());
  EXPECT_EQ(list.deleted, (std::vector<int>{2, 4}));
  EXPECT_EQ(files, 8);  // car.bmp, version.txt, EN.cfg twice, x.dat and the link
  EXPECT_TRUE(QDir(card.Native("Scan/Make/A")).isEmpty());
  EXPECT_TRUE(QDir(card.Native("Scan/Make/B")).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(outside.path() + "/keep.txt"));
}

TEST(PackageDeletion, NeverTouchesACardRootOrAPathOffTheCard) {
  for (const char* folder : {"OS-SOFTWARE", "K:\\", "K:", "Scan\\Make\\A", "K:\\Scan\\..\\..", "/tmp/x", ""}) {
    EXPECT_FALSE(IsDeletablePackageFolder(folder)) << folder;
  }
  TempCard card(test_support::kBareCard, 'K');
  card.Package("Scan/Make/A", "V1.00");
  EXPECT_TRUE(IsDeletablePackageFolder("K:\\Scan\\Make\\A"));
  RowLog list;
  list.AppendRow({"0"});
  const DeletionResult result = DeletePackageFolders({"K:\\"}, {0}, &list, {});
  EXPECT_EQ(result.failures, 1);
  EXPECT_EQ(result.kept, std::vector<size_t>{0});
  EXPECT_TRUE(list.deleted.empty());
  EXPECT_TRUE(card.Exists("Scan/Make/A/car.bmp"));
}

// A package that keeps files is named in the result and keeps its row; the others still go.
TEST(PackageDeletion, AFolderThatStaysIsReported) {
  const struct {
    const char* name;
    // Spoils package B (in Scan/SAS) on the card; false when this machine cannot build the case.
    std::function<bool(const TempCard&, test_support::ImmutableFile&, QString*)> spoil;
  } cases[] = {
      {"a file even root cannot remove",
       [](const TempCard& card, test_support::ImmutableFile& lock, QString* why) {
         card.Write("Scan/SAS/B/Data/locked.dat", "x");
         const bool set = lock.Set(card.Native("Scan/SAS/B/Data/locked.dat"));
         *why = lock.Error();
         return set;
       }},
      {"a file where the folder should be",
       [](const TempCard& card, test_support::ImmutableFile&, QString*) {
         QDir(card.Native("Scan/SAS/B")).removeRecursively();
         card.Write("Scan/SAS/B", "not a folder");
         return true;
       }},
      {"its part of the card gone, parent and all",
       [](const TempCard& card, test_support::ImmutableFile&, QString*) {
         return QDir(card.Native("Scan/SAS")).removeRecursively();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempCard card(test_support::kBareCard, 'K');
    card.Package("Scan/Make/A", "V1.00");
    card.Package("Scan/SAS/B", "V1.00");
    card.Package("Scan/Make/C", "V1.00");
    test_support::ImmutableFile lock;
    QString why;
    if (!c.spoil(card, lock, &why)) {
      // The other cases still run; this one needs a file system that keeps the flag.
      std::cout << "not run here (" << c.name << "): " << why.toStdString() << "\n";
      continue;
    }
    RowLog list;
    for (int i = 0; i < 6; ++i) list.AppendRow({QString::number(i)});
    const DeletionResult result = DeletePackageFolders(
        {"K:\\Scan\\Make\\A", "K:\\Scan\\SAS\\B", "K:\\Scan\\Make\\C"}, {1, 3, 5}, &list, {});
    EXPECT_FALSE(result.AllRemoved());
    EXPECT_GT(result.failures, 0);
    EXPECT_EQ(result.kept, std::vector<size_t>{1});
    EXPECT_EQ(list.deleted, (std::vector<int>{1, 4}));  // B's row stays, C's moved up by one
    EXPECT_TRUE(QDir(card.Native("Scan/Make/A")).isEmpty());
    EXPECT_TRUE(QDir(card.Native("Scan/Make/C")).isEmpty());
  }
}

// A package folder someone already removed from a card that is still there leaves nothing.
TEST(PackageDeletion, AFolderAlreadyGoneFromTheCardCountsAsRemoved) {
  TempCard card(test_support::kBareCard, 'K');
  card.Package("Scan/Make/A", "V1.00");
  RowLog list;
  list.AppendRow({"0"});
  list.AppendRow({"1"});
  const DeletionResult result = DeletePackageFolders({"K:\\Scan\\Make\\GONE", "K:\\Scan\\Make\\A"}, {0, 1}, &list, {});
  EXPECT_TRUE(result.AllRemoved());
  EXPECT_EQ(list.deleted, (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace update_test
