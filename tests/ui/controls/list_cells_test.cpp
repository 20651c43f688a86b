/*
 * Tests the cell adapters: CListCtrlCells over a CListCtrlEx and the windowless ListCellTable,
 * reached through IListCells and IUpdateList. Worker threads write through the adapter and read
 * their own writes back at once, while the GUI thread's event loop carries those writes into the
 * list. Changes made on the list itself are seen by a worker, and writes queued for a list that
 * has since been deleted are dropped. A typed test runs the same row, cell, check and choice
 * checks against both adapters.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/controls/list_cells.h"
#include "ui/controls/list_ctrl_ex.h"

namespace {

class ListCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int c = 0; c < 7; ++c) list.InsertColumn(c, QString("C%1").arg(c), 80);
    // "%.3d" turns 1 into "001"; each row fills only its first two columns, so the others start
    // empty.
    for (int r = 0; r < 5; ++r) list.AppendRow({QString::asprintf("%.3d", r + 1), QString("PKG%1").arg(r)});
  }

  // Runs the GUI thread's event loop until the worker is done and its queued writes are in.
  void RunWhile(std::thread& worker, std::atomic<bool>& done) {
    // Processes events in 5 ms slices while the worker runs, stopping at the latest after 20
    // seconds; the last processEvents after join delivers writes the worker queued after the final
    // slice.
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    QCoreApplication::processEvents();
  }

  // Rebuilt for each test by the fixture, so every test starts from five rows and seven columns.
  CListCtrlEx list;
};

TEST_F(ListCellsTest, StartsFromTheListsRows) {
  list.SetCheck(3, true);
  CListCtrlCells cells(&list);
  EXPECT_EQ(cells.RowCount(), 5);
  EXPECT_EQ(cells.ItemText(2, 1), "PKG2");
  EXPECT_TRUE(cells.IsChecked(3));
  // An out-of-range row reads as empty text, and row -1 reads as unticked.
  EXPECT_EQ(cells.ItemText(9, 1), "");
  EXPECT_FALSE(cells.IsChecked(-1));
}

TEST_F(ListCellsTest, WorkerWritesReachTheListOnTheGuiThread) {
  CListCtrlCells cells(&list);
  IListCells& view = cells;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  // 101 steps for each of 5 rows; the last step writes "100%", which every row must show once the
  // queued writes are in.
  std::thread worker([&] {
    for (int step = 0; step <= 100; ++step) {
      for (int r = 0; r < 5; ++r) {
        const QString text = QString("%1%").arg(step);
        view.SetItemText(r, 5, text);
        // The worker reads back what it wrote, at once, without waiting for the GUI thread.
        if (view.ItemText(r, 5) != text) ++mismatches;
      }
    }
    view.SetItemText(4, 6, "Installed");
    done = true;
  });
  RunWhile(worker, done);

  EXPECT_EQ(mismatches.load(), 0);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(list.ItemText(r, 5), "100%") << r;
  EXPECT_EQ(list.ItemText(4, 6), "Installed");
  // Column 1 was never written, so it keeps the text the fixture gave it.
  EXPECT_EQ(list.ItemText(4, 1), "PKG4") << "other cells untouched";
}

TEST_F(ListCellsTest, WorkerDeletesRowsInOrder) {
  // The deletion worker removes rows 1 and 3 of the original list as indices 1 and 2.
  CListCtrlCells cells(&list);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    const int rows[] = {1, 3};
    // After row 1 is deleted, the original row 3 has moved up to index 2, so each later index is
    // reduced by the number of rows already deleted: 3 - 1 = 2.
    for (int i = 0; i < 2; ++i) cells.DeleteRow(rows[i] - i);
    done = true;
  });
  RunWhile(worker, done);
  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.ItemText(0, 1), "PKG0");
  EXPECT_EQ(list.ItemText(1, 1), "PKG2");
  EXPECT_EQ(list.ItemText(2, 1), "PKG4");
  EXPECT_EQ(cells.RowCount(), 3);
  EXPECT_EQ(cells.ItemText(1, 1), "PKG2");
}

TEST_F(ListCellsTest, GuiSideChangesAreSeenByTheWorker) {
  CListCtrlCells cells(&list);
  // All of these run on the GUI thread before the worker starts; DeleteItem(0) moves every row up
  // by one, so the worker reads the ticked row at 0, the version cell at 1, and the appended row
  // at 4, with 5 + 1 - 1 = 5 rows in all.
  list.SetCheck(1, true);                 // the user ticks a row
  list.Header()->SetChecked(false);
  list.SetItemText(2, 2, "V2.00");        // an in-place editor writes a cell
  list.SetComboCell(2, 2, {"V1.00", "V2.00"});
  list.AppendRow({"006", "NEW"});
  list.DeleteItem(0);

  std::atomic<bool> done{false};
  bool checked = false;
  QString version, name;
  QStringList choices;
  int rows = 0;
  std::thread worker([&] {
    checked = cells.IsChecked(0);
    version = cells.ItemText(1, 2);
    choices = cells.Choices(1, 2);
    rows = cells.RowCount();
    name = cells.ItemText(4, 1);
    done = true;
  });
  RunWhile(worker, done);
  EXPECT_TRUE(checked);
  EXPECT_EQ(version, "V2.00");
  EXPECT_EQ(choices, (QStringList{"V1.00", "V2.00"}));
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(name, "NEW");
}

TEST_F(ListCellsTest, BuildingTheListThroughTheInterface) {
  CListCtrlCells cells(&list);
  IUpdateList& update = cells;
  update.DeleteAllRows();
  EXPECT_EQ(list.RowCount(), 0);
  const int os = update.AppendRow({"001", "OS-SOFTWARE", "V2.10"});
  const int audi = update.AppendRow({"002", "AUDI", "V1.00"});
  EXPECT_EQ(os, 0);
  EXPECT_EQ(audi, 1);
  update.SetChoices(audi, kColumnVersion, {"V1.00", "V0.90"});
  update.SetChecked(os, true);
  update.LockCheck(os);
  // After single-check mode is turned on, ticking audi leaves only audi ticked, even though os was
  // ticked and locked beforehand.
  update.SetSingleCheck(true);
  update.SetChecked(audi, true);

  EXPECT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.KindOf(audi, kColumnVersion), CListCtrlEx::kComboCell);
  EXPECT_EQ(list.CellChoices(audi, kColumnVersion), (QStringList{"V1.00", "V0.90"}));
  EXPECT_TRUE(list.IsCheckLocked(os));
  EXPECT_FALSE(list.Header()->IsSelectAllEnabled());
  EXPECT_EQ(list.CheckedRows(), (std::vector<int>{audi}));
  // CheckedRows gives the same answer whether it is read from the list or through the interface.
  EXPECT_EQ(CheckedRows(update), (std::vector<int>{audi}));
}

TEST_F(ListCellsTest, WritesQueuedForADestroyedListAreDropped) {
  // Created with new so it can be deleted while the adapter still points at it.
  auto* doomed = new CListCtrlEx;
  doomed->InsertColumn(0, "A", 50);
  doomed->AppendRow({"x"});
  CListCtrlCells cells(doomed);
  // The worker's write is queued for the GUI thread; the list is deleted before processEvents
  // runs, and the adapter's own copy still holds the new text.
  std::thread worker([&] { cells.SetItemText(0, 0, "late"); });
  worker.join();
  delete doomed;
  QCoreApplication::processEvents();
  EXPECT_EQ(cells.ItemText(0, 0), "late");
  cells.SetItemText(0, 0, "after");  // no list any more: the copy alone changes
  EXPECT_EQ(cells.ItemText(0, 0), "after");
}

}  // namespace

// The windowless table and the list control's adapter behave the same through IListCells.
namespace {

// Gives the windowless table to the typed test through IListCells.
class TableHolder {
 public:
  IListCells& cells() { return table_; }

 private:
  ListCellTable table_;
};

class ControlHolder {
 public:
  // list_ is declared before cells_, so it already exists when cells_ is built on it and outlives
  // it at destruction.
  ControlHolder() : cells_(&list_) {
    for (int c = 0; c < 4; ++c) list_.InsertColumn(c, QString::number(c), 60);
  }
  IListCells& cells() { return cells_; }

 private:
  CListCtrlEx list_;
  CListCtrlCells cells_;
};

template <typename Holder>
class ListCellsContractTest : public ::testing::Test {
 protected:
  Holder holder;
};

using Implementations = ::testing::Types<TableHolder, ControlHolder>;
TYPED_TEST_SUITE(ListCellsContractTest, Implementations);

TYPED_TEST(ListCellsContractTest, RowsCellsAndChecks) {
  IListCells& cells = this->holder.cells();
  EXPECT_EQ(cells.AppendRow({"001", "A"}), 0);
  EXPECT_EQ(cells.AppendRow({"002", "B"}), 1);
  EXPECT_EQ(cells.AppendRow({"003", "C"}), 2);
  // Row 1 was given only two fields; column 3 can still be written, and column 2 in between stays
  // empty.
  cells.SetItemText(1, 3, "late column");
  EXPECT_EQ(cells.ItemText(1, 3), "late column");
  EXPECT_EQ(cells.ItemText(1, 2), "");
  // Row 7 does not exist: the write changes nothing and the row count stays at 3.
  cells.SetItemText(7, 0, "ignored");
  EXPECT_EQ(cells.RowCount(), 3);

  cells.SetChecked(0, true);
  cells.SetChecked(2, true);
  EXPECT_EQ(CheckedRows(cells), (std::vector<int>{0, 2}));
  cells.SetSingleCheck(true);
  // With single check on, ticking row 1 clears the ticks on rows 0 and 2.
  cells.SetChecked(1, true);
  EXPECT_EQ(CheckedRows(cells), (std::vector<int>{1}));

  cells.SetChoices(2, 2, {"V1", "V2"});
  EXPECT_EQ(cells.Choices(2, 2), (QStringList{"V1", "V2"}));
  EXPECT_TRUE(cells.Choices(2, 1).isEmpty());

  // Deleting row 0 moves "B" to index 0 with its tick, and moves the choices from row 2 to row 1.
  cells.DeleteRow(0);
  EXPECT_EQ(cells.RowCount(), 2);
  EXPECT_EQ(cells.ItemText(0, 1), "B");
  EXPECT_TRUE(cells.IsChecked(0));
  EXPECT_EQ(cells.Choices(1, 2), (QStringList{"V1", "V2"}));
  cells.DeleteAllRows();
  EXPECT_EQ(cells.RowCount(), 0);
  EXPECT_FALSE(cells.IsChecked(0));
}

}  // namespace
