// The installed-software page on a card written by the card builder: the rows of the card's
// packages, deleting ticked packages with their related ones on the worker, the cycling
// progress bar and the end of a deletion.
#include <QAbstractItemModel>
#include <QDirIterator>

#include <functional>
#include <iostream>

#include "support/immutable_file.h"
#include "ui/controls/gradient_progress.h"
#include "text/text_keys.h"
#include "ui/screenshot.h"
#include "update_pages_fixture.h"

namespace update_pages_test {
namespace {

// Files below a native folder (links and folders not counted).
int FilesBelow(const QString& folder) {
  int count = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++count;
  }
  return count;
}

class InstalledPageTest : public UpdatePagesTest {
 protected:
  CInstalledDlg* Installed() const { return host_->Installed(); }
  CListCtrlEx* Rows() const { return host_->Installed()->List(); }

  int InstalledRowOf(const QString& name) const {
    for (int row = 0; row < Rows()->RowCount(); ++row) {
      if (Rows()->ItemText(row, 1) == name) return row;
    }
    return -1;
  }
  QStringList InstalledNames() const {
    QStringList names;
    for (int row = 0; row < Rows()->RowCount(); ++row) names << Rows()->ItemText(row, 1);
    return names;
  }
  // Deletes the ticked rows and waits for the page to take the end of the deletion.
  bool DeleteAndWait() {
    const size_t shown = boxes_.Shown().size();
    Installed()->DeleteButton()->click();
    return QTest::qWaitFor(
        [&] { return !Installed()->IsDeleting() && boxes_.Shown().size() > shown; }, 60000);
  }
};

TEST_F(InstalledPageTest, ListsTheCardsPackagesWithDisplayNamesAndLanguages) {
  BuildCard(
      "device MX80800654321 MX808\n"
      "system V9.00 EN DE\n"
      "language EN DE\n"
      "make Make\\EOBD V10.00 DE EN\n"
      "make SAS\\HONDA V2.00 EN\n"
      "special DPF V1.50 FR EN\n");
  OpenHost();
  host_->ShowInstalled(true);
  std::map<QString, std::pair<QString, QString>> rows;  // name -> version, languages
  for (int row = 0; row < Rows()->RowCount(); ++row) {
    EXPECT_EQ(Rows()->ItemText(row, 0), QString::asprintf("%.3d", row + 1));
    rows[Rows()->ItemText(row, 1)] = {Rows()->ItemText(row, 2), Rows()->ItemText(row, 3)};
  }
  const std::map<QString, std::pair<QString, QString>> expected = {
      {"OS-SOFTWARE", {"V9.00", "EN|DE"}},
      {"EOBD", {"V10.00", "EN|DE"}},  // in the order of the language table
      {"SAS_HONDA", {"V5.00", "EN"}},  // below V5 reads as V5.00
      {"DPF", {"V5.00", "EN|FR"}},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_FALSE(Installed()->Progress()->isVisible());
  EXPECT_EQ(Rows()->headerItem()->text(1), Tx(text_keys::kInstalledColumnName));

  // Rows the update run adds and removes, by folder and by display name.
  Installed()->SetCardRoot("T:\\");
  Installed()->AddInstalledPackage("T:\\Scan\\SAS\\Golf", "V1.00");
  Installed()->AddInstalledPackage("T:\\Scan\\DPF\\Golf", "V1.10");
  Installed()->AddInstalledPackage("T:\\Scan\\Make\\EOBD", "V10.20");
  EXPECT_EQ(InstalledNames().mid(4), QStringList({"SAS_Golf", "DPF_Golf", "EOBD"}));
  EXPECT_EQ(Rows()->ItemText(6, 3), "EN|DE");
  EXPECT_EQ(Rows()->ItemText(6, 0), "007");
  Installed()->RemoveInstalledPackage("T:\\Scan\\Make\\EOBD", "EOBD");  // the first EOBD row
  EXPECT_EQ(InstalledNames().count("EOBD"), 1);
  EXPECT_EQ(Rows()->ItemText(InstalledRowOf("EOBD"), 2), "V10.20");
  Installed()->RemoveInstalledPackage("", "eobd");  // names compare exactly
  EXPECT_EQ(InstalledNames().count("EOBD"), 1);
  for (int row = 0; row < Rows()->RowCount(); ++row) {
    EXPECT_EQ(Rows()->ItemText(row, 0), QString::asprintf("%.3d", row + 1));  // no number twice
  }
  ASSERT_EQ(Installed()->Records().size(), static_cast<size_t>(Rows()->RowCount()));
  EXPECT_EQ(Installed()->Records()[InstalledRowOf("EOBD")].folder, "T:\\Scan\\Make\\EOBD");
}

TEST_F(InstalledPageTest, DeletesTheTickedPackagesRowByRowAndReadsTheCardAgain) {
  BuildCard(
      "device MX80800654321 MX808\n"
      "system V9.00 EN\n"
      "language EN\n"
      "make Make\\AUDI V10.00 EN\n"
      "make Make\\BENZ V11.00 EN DE\n"
      "make Make\\EOBD V10.00 EN\n"
      "make Make\\FORD V9.00 EN\n"
      "make Make\\TOYOTA V9.00 EN\n");
  // Enough files in BENZ for the progress bar to come round once.
  for (int i = 0; i < 22; ++i) {
    QFile file(card_ + QString("/Scan/Make/BENZ/Data/%1.dat").arg(i));
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
  }
  OpenHost();
  host_->ShowInstalled(true);
  SaveScreenshot(host_.get(), "installed_page_before_delete");

  const int first = InstalledRowOf("BENZ");
  const int second = InstalledRowOf("FORD");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  const int low = std::min(first, second);
  const int high = std::max(first, second);
  const QString lowName = Rows()->ItemText(low, 1);
  const QString highName = Rows()->ItemText(high, 1);
  Rows()->ClickCell(first, 1);
  Rows()->ClickCell(second, 1);

  std::vector<int> removed;
  QObject::connect(Rows()->model(), &QAbstractItemModel::rowsAboutToBeRemoved,
                   [&](const QModelIndex&, int from, int) { removed.push_back(from); });
  std::vector<int> positions;
  bool shotDuring = false;
  QObject::connect(Installed()->Progress(), &QProgressBar::valueChanged, [&](int value) {
    positions.push_back(value);
    if (value == 50 && !shotDuring) {
      shotDuring = true;
      QDir().mkpath(ScreenshotFolder());
      host_->grab().save(ScreenshotFolder() + "/installed_page_deleting.png", "PNG");
    }
  });
  const int reads = host_->CardReads();
  const size_t shown = boxes_.Shown().size();
  Installed()->DeleteButton()->click();
  EXPECT_TRUE(Installed()->IsDeleting());
  EXPECT_FALSE(Installed()->DeleteButton()->isEnabled());
  EXPECT_FALSE(Rows()->isEnabled());
  EXPECT_TRUE(Installed()->Progress()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes_.Shown().size() > shown; }, 60000));

  // The lower row first, then the higher one, moved up by one.
  EXPECT_EQ(removed, std::vector<int>({low, high - 1}));
  EXPECT_FALSE(InstalledNames().contains(lowName));
  EXPECT_FALSE(InstalledNames().contains(highName));
  EXPECT_EQ(FilesBelow(card_ + "/Scan/Make/BENZ"), 0);
  EXPECT_EQ(FilesBelow(card_ + "/Scan/Make/FORD"), 0);
  EXPECT_GT(FilesBelow(card_ + "/Scan/Make/AUDI"), 0);

  // One step of 5 per file, round from 100 to 0; then hidden and back at 0.
  ASSERT_GT(positions.size(), 22u);
  for (size_t i = 1; i + 1 < positions.size(); ++i) {
    const int expected = positions[i - 1] < 100 ? positions[i - 1] + 5 : 0;
    EXPECT_EQ(positions[i], expected) << i;
  }
  EXPECT_TRUE(std::find(positions.begin(), positions.end(), 100) != positions.end());
  EXPECT_TRUE(shotDuring);
  EXPECT_FALSE(Installed()->Progress()->isVisible());
  EXPECT_EQ(Installed()->Progress()->value(), 0);
  EXPECT_TRUE(Installed()->DeleteButton()->isEnabled());
  EXPECT_TRUE(Rows()->isEnabled());
  const RecordingBoxes::Box done = boxes_.Shown().back();
  EXPECT_EQ(done.text, Tx("FFFF08000000"));
  EXPECT_EQ(done.caption, "Torvane");
  EXPECT_EQ(done.flags, unsigned(platform::MB_ICONINFORMATION));

  // The card is read again: the list and the update page follow the card.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host_->CardReads() > reads; }, 20000));
  QApplication::processEvents();
  const std::map<QString, QString> card = CardVersions();
  EXPECT_EQ(card.count("BENZ"), 0u);
  EXPECT_EQ(card.count("FORD"), 0u);
  EXPECT_EQ(InstalledRows(), card);
  EXPECT_GE(RowOf("BENZ"), 0);  // offered again on the update page
  SaveScreenshot(host_.get(), "installed_page_after_delete");
}

TEST_F(InstalledPageTest, RelatedPackagesGoWithTheTickedOne) {
  BuildCard(
      "device MX80800654321 MX808\n"
      "system V9.00 EN\n"
      "language EN\n"
      "make Make\\LAND_ROVER V10.00 EN\n"
      "make Make\\LANDROVER V10.00 EN\n"
      "make Make\\JAGUAR V10.00 EN\n"
      "make Make\\EOBD V10.00 EN\n"
      "make Make\\BENZ V10.00 EN\n"
      "file Scan\\Make\\LAND_ROVER\\friend.txt Make\\JAGUAR\n");
  program_.Write("car_ini.txt", "LAND_ROVER\tLANDROVER\tRANGE ROVER\nJUST A LINE\n");
  OpenHost();
  host_->ShowInstalled(true);
  Rows()->ClickCell(InstalledRowOf("LAND_ROVER"), 1);
  ASSERT_TRUE(DeleteAndWait());

  const std::map<QString, QString> card = CardVersions();
  EXPECT_EQ(card.count("LAND_ROVER"), 0u);
  EXPECT_EQ(card.count("LANDROVER"), 0u);  // its alias
  EXPECT_EQ(card.count("JAGUAR"), 0u);     // named in friend.txt
  EXPECT_EQ(card.count("EOBD"), 1u);
  EXPECT_EQ(card.count("BENZ"), 1u);
}

TEST_F(InstalledPageTest, NothingTickedDeletesNothing) {
  BuildCard(kMx808Card);
  OpenHost();
  host_->ShowInstalled(true);
  const QStringList before = InstalledNames();
  boxes_.Clear();
  Installed()->DeleteButton()->click();
  EXPECT_EQ(boxes_.Texts(), QStringList({Tx("FFFF04000000")}));
  EXPECT_FALSE(Installed()->IsDeleting());
  EXPECT_EQ(InstalledNames(), before);
  EXPECT_FALSE(Installed()->Progress()->isVisible());
}

TEST_F(InstalledPageTest, TheOperatingSoftwareStaysWhenTicked) {
  BuildCard(kMx808Card);
  OpenHost();
  host_->ShowInstalled(true);
  Rows()->ClickCell(InstalledRowOf("OS-SOFTWARE"), 1);
  Rows()->ClickCell(InstalledRowOf("EOBD"), 1);
  ASSERT_TRUE(DeleteAndWait());
  EXPECT_EQ(CardVersions().count("EOBD"), 0u);
  EXPECT_EQ(CardVersions()["OS-SOFTWARE"], "V9.00");
  EXPECT_TRUE(QFile::exists(card_ + "/Scan/version.txt"));
  // It was ticked and stayed, so the page does not say everything went.
  EXPECT_EQ(boxes_.Shown().back().text, Tx(text_keys::kInstalledNotDeleted).arg("OS-SOFTWARE"));
}

// A package whose files stay on the card is named, keeps its row, and the success message is
// not shown; the other ticked package still goes.
TEST_F(InstalledPageTest, APackageThatStaysIsNamedInsteadOfSuccess) {
  const struct {
    const char* name;
    // Spoils BENZ's folder after the page has listed it; false when this machine cannot.
    std::function<bool(const QString& benz, test_support::ImmutableFile&, QString*)> spoil;
  } cases[] = {
      {"a file even root cannot remove",
       [](const QString& benz, test_support::ImmutableFile& lock, QString* why) {
         const bool set = lock.Set(benz + "/version.txt");
         *why = lock.Error();
         return set;
       }},
      {"a file where the folder was",
       [](const QString& benz, test_support::ImmutableFile&, QString*) {
         QFile file(benz);
         return QDir(benz).removeRecursively() && file.open(QIODevice::WriteOnly) && file.write("x") == 1;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(card_).removeRecursively();
    BuildCard(
        "device MX80800654321 MX808\n"
        "system V9.00 EN\n"
        "language EN\n"
        "make Make\\BENZ V11.00 EN\n"
        "make Make\\EOBD V10.00 EN\n"
        "make Make\\FORD V9.00 EN\n");
    OpenHost();
    host_->ShowInstalled(true);
    test_support::ImmutableFile lock;
    QString why;
    if (!c.spoil(card_ + "/Scan/Make/BENZ", lock, &why)) {
      std::cout << "not run here (" << c.name << "): " << why.toStdString() << "\n";
      continue;
    }
    Rows()->ClickCell(InstalledRowOf("BENZ"), 1);
    Rows()->ClickCell(InstalledRowOf("FORD"), 1);
    const int reads = host_->CardReads();
    ASSERT_TRUE(DeleteAndWait());
    const RecordingBoxes::Box box = boxes_.Shown().back();
    EXPECT_EQ(box.text, Tx(text_keys::kInstalledNotDeleted).arg("BENZ"));
    EXPECT_EQ(box.flags, unsigned(platform::MB_ICONWARNING));
    EXPECT_FALSE(boxes_.Texts().contains(Tx("FFFF08000000")));
    EXPECT_EQ(FilesBelow(card_ + "/Scan/Make/FORD"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host_->CardReads() > reads; }, 20000));
    EXPECT_TRUE(InstalledNames().contains("EOBD"));
    EXPECT_FALSE(InstalledNames().contains("FORD"));
    EXPECT_TRUE(Installed()->DeleteButton()->isEnabled());
    host_.reset();
    boxes_.Clear();
  }
}

}  // namespace
}  // namespace update_pages_test
