/*
 * Drives CListCtrlEx inside a shown page with real mouse clicks, key focus changes and help
 * events. The tests cover ticking rows by clicking a cell, the header's select-all box and its
 * image, locked rows, single-check mode, the text and choice editors that open over a cell, link
 * cells, row deletion, and tooltips for text drawn cut short. The page records the window message
 * events posted to it, so a test can check what the list reported and when.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

#include "ui/controls/list_ctrl_ex.h"
#include "ui/messages.h"

namespace {

// A page that records the window messages it receives.
class RecordingPage : public QWidget {
 public:
  // Defaulted equality lets a test compare a whole recorded message with EXPECT_EQ.
  struct Message {
    int id;
    qintptr wParam, lParam;
    bool operator==(const Message&) const = default;
  };
  std::vector<Message> messages;

 protected:
  bool event(QEvent* event) override {
    // Window message events are recorded and consumed; any other event goes on to QWidget.
    if (const auto* message = WindowMessageEvent::From(event)) {
      messages.push_back({message->message(), message->wParam(), message->lParam()});
      return true;
    }
    return QWidget::event(event);
  }
};

class ListCtrlExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page.resize(640, 300);
    list = new CListCtrlEx(&page);
    list->setGeometry(0, 0, 640, 300);
    list->InsertColumn(0, "No.", 70);
    list->InsertColumn(1, "Name", 160);
    list->InsertColumn(2, "Version", 90);
    list->InsertColumn(3, "Status", 200);
    for (int i = 0; i < 4; ++i) {
      // Column 3 starts empty in every row.
      list->AppendRow({QString::asprintf("%.3d", i + 1), QString("PKG%1").arg(i), "V1.00", ""});
    }
    page.show();
    page.activateWindow();
    // The page must be shown and exposed before visualRect gives usable cell rectangles and clicks
    // reach the cells.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  }

  QPoint CellCentre(int row, int column) {
    // visualRect is in viewport coordinates, which is why the clicks are sent to the list's
    // viewport.
    return list->visualRect(list->model()->index(row, column)).center();
  }
  void ClickCell(int row, int column) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(row, column));
  }
  void ClickHeader() {
    QHeaderView* header = list->Header();
    // Clicks 20 pixels into the first header section at half the header's height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
  }
  std::vector<bool> Checks() {
    std::vector<bool> checks;
    for (int r = 0; r < list->RowCount(); ++r) checks.push_back(list->GetCheck(r));
    return checks;
  }

  RecordingPage page;
  CListCtrlEx* list = nullptr;
};

// A click anywhere in a plain cell toggles its row's tick: the second click, in another column of
// row 1, unticks it.
TEST_F(ListCtrlExTest, ClickOnAPlainCellTogglesTheRow) {
  ClickCell(1, 1);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false, false}));
  ClickCell(1, 3);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false, false}));
  ClickCell(2, 0);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(ListCtrlExTest, HeaderSelectAllSetsEveryRowToItsImage) {
  list->SetCheck(2, true);
  // With one of four rows ticked the header shows image 1; select-all makes it 2, and a second
  // click brings it back to 1 with every row unticked.
  EXPECT_EQ(list->Header()->ImageIndex(), 1);
  ClickHeader();
  EXPECT_EQ(list->Header()->ImageIndex(), 2);
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true, true, true}));
  ClickHeader();
  EXPECT_EQ(list->Header()->ImageIndex(), 1);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ListCtrlExTest, SelectAllLeavesALockedRowTicked) {
  list->SetCheck(0, true);
  list->LockCheck(0);
  // The first click ticks every row and the second unticks them all, except the locked row.
  ClickHeader();
  ClickHeader();
  EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false, false}));
  ClickCell(0, 1);
  EXPECT_TRUE(list->GetCheck(0)) << "the user cannot untick a locked row";
}

TEST_F(ListCtrlExTest, SingleCheckModeDisablesSelectAllAndKeepsOneTick) {
  list->SetSingleCheck(true);
  EXPECT_FALSE(list->Header()->IsSelectAllEnabled());
  // In single-check mode the header shows image 0 and a click on it ticks nothing.
  EXPECT_EQ(list->Header()->ImageIndex(), 0);
  ClickHeader();
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false, false}));
  ClickCell(1, 1);
  // The second click moves the only tick from row 1 to row 3.
  ClickCell(3, 1);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false, true}));
  list->SetSingleCheck(false);
  EXPECT_TRUE(list->Header()->IsSelectAllEnabled());
}

TEST_F(ListCtrlExTest, EditableCellOpensAnEditorThatWritesBackOnLeaving) {
  list->SetEditableCell(1, 3);
  list->SetItemText(1, 3, "old");
  ClickCell(1, 3);
  auto* editor = qobject_cast<CEditBox*>(list->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(list->ItemText(1, 3), "") << "the cell is empty while the editor is open";
  EXPECT_EQ(editor->text(), "old");
  EXPECT_FALSE(list->GetCheck(1)) << "editing does not tick";
  editor->setText("new text");

  // The QPointer turns null once the editor is deleted, which only happens after deferred deletes
  // are delivered below.
  QPointer<QWidget> guard(editor);
  // Taking the focus away writes the editor's text into the cell and closes it before setFocus
  // returns.
  list->setFocus();  // the editor loses the focus
  EXPECT_EQ(list->ItemText(1, 3), "new text");
  EXPECT_EQ(list->ActiveEditor(), nullptr);
  EXPECT_FALSE(editor->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "the editor deletes itself";
}

TEST_F(ListCtrlExTest, ScrollingClosesTheEditor) {
  // 40 more rows give the vertical scroll bar enough range for the value 5.
  for (int i = 0; i < 40; ++i) list->AppendRow({"x", "y", "z", "w"});
  list->SetEditableCell(0, 3);
  ClickCell(0, 3);
  ASSERT_NE(list->ActiveEditor(), nullptr);
  qobject_cast<QLineEdit*>(list->ActiveEditor())->setText("kept");
  list->verticalScrollBar()->setValue(5);
  EXPECT_EQ(list->ActiveEditor(), nullptr);
  EXPECT_EQ(list->ItemText(0, 3), "kept");
}

TEST_F(ListCtrlExTest, ChoiceCellPostsTheVersionMessageWhenTheChoiceChanges) {
  list->SetComboCell(2, 2, {"V1.00", "V1.10 with a rather long name", "V0.90"});
  ClickCell(2, 2);
  auto* combo = qobject_cast<CCombBox*>(list->ActiveEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentText(), "V1.00");
  EXPECT_EQ(list->ItemText(2, 2), "");
  // The drop-down list is at least as wide as the longest choice, so that choice is not cut short.
  EXPECT_GE(combo->view()->minimumWidth(),
            combo->fontMetrics().horizontalAdvance("V1.10 with a rather long name"));

  // Choosing a different entry writes it into the cell, closes the editor and posts a message to
  // the page; the message arrives only when posted events are delivered.
  combo->setCurrentIndex(2);
  EXPECT_EQ(list->ItemText(2, 2), "V0.90");
  EXPECT_EQ(list->ActiveEditor(), nullptr);
  EXPECT_TRUE(page.messages.empty()) << "posted, not sent";
  QCoreApplication::sendPostedEvents(&page);
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(page.messages[0], (RecordingPage::Message{0x0B80, 2, 2}));
}

TEST_F(ListCtrlExTest, ChoiceEditorLeftWithoutAChangeKeepsTheTextAndPostsNothing) {
  list->SetComboCell(0, 2, {"V0.50", "V1.00"});
  ClickCell(0, 2);
  ASSERT_NE(list->ActiveEditor(), nullptr);
  // Closing without a change puts back the text the cell had before it was emptied for editing,
  // and no message is posted.
  list->CloseEditor();
  EXPECT_EQ(list->ItemText(0, 2), "V1.00");
  QCoreApplication::processEvents();
  EXPECT_TRUE(page.messages.empty());
}

TEST_F(ListCtrlExTest, LinkCellsOpenNoEditorAndReportTheClick) {
  list->SetLinkCell(1, 1);
  std::vector<std::pair<int, int>> clicks;
  // Records each row and column reported by ItemClicked.
  QObject::connect(list, &CListCtrlEx::ItemClicked, [&](int r, int c) { clicks.push_back({r, c}); });
  ClickCell(1, 1);
  EXPECT_EQ(list->ActiveEditor(), nullptr);
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 1}}));
}

TEST_F(ListCtrlExTest, DeletingRowsMovesLaterRowsUp) {
  list->SetCheck(3, true);
  // The tick on row 3 moves with it to row 2; an index past the last row returns false.
  EXPECT_TRUE(list->DeleteItem(1));
  EXPECT_EQ(list->RowCount(), 3);
  EXPECT_EQ(list->ItemText(1, 1), "PKG2");
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(list->DeleteItem(7));
  list->DeleteAllItems();
  EXPECT_EQ(list->RowCount(), 0);
}

// A cell drawn cut short (a long status in another language, a size in a narrow column) shows
// its whole text in a tooltip; one that fits shows none. The check box and the chevron of a
// choice cell take their room from the text, as when the cell is drawn.
TEST_F(ListCtrlExTest, CutCellsShowTheirWholeTextAsATooltip) {
  // Builds a string of "1"s just wider than the 64 pixels (90 - 12 - 14) left beside the chevron,
  // then checks that it still fits in the 78 pixels of a plain cell.
  const QFontMetrics metrics = list->fontMetrics();
  // Version column: 90 wide, 6 of padding on each side, 14 more for the chevron.
  QString betweenChevronAndEdge = "1";
  while (metrics.horizontalAdvance(betweenChevronAndEdge) <= 90 - 12 - 14) betweenChevronAndEdge += "1";
  ASSERT_LE(metrics.horizontalAdvance(betweenChevronAndEdge), 90 - 12);
  const QString status = QString::fromUtf8("Herunterladen abgeschlossen, Installation läuft – bitte warten");

  const struct {
    const char* name;
    int row, column;
    QString text;
    bool combo;
    bool cut;
  } cases[] = {
      {"short status", 0, 3, "OK", false, false},
      {"long status", 1, 3, status, false, true},
      {"size in the narrow column", 2, 2, "1023.99 MB / 4095.99 MB", false, true},
      {"fits a plain cell", 0, 2, betweenChevronAndEdge, false, false},
      {"the chevron cuts it", 3, 2, betweenChevronAndEdge, true, true},
      {"the check box cuts it", 3, 0, "12345678901234", false, true},
  };
  // For each case the text is set first and the cell then turned into a choice cell if asked;
  // CutCellText gives the whole text when the cell cuts it and an empty string when it fits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list->SetItemText(c.row, c.column, c.text);
    if (c.combo) list->SetComboCell(c.row, c.column, {c.text, "V1.00"});
    EXPECT_EQ(list->CutCellText(c.row, c.column), c.cut ? c.text : QString());

    // Hiding the tooltip takes effect after a short delay, so the test waits until none is
    // visible; otherwise the previous case's tooltip could be read.
    QToolTip::hideText();  // it goes after a short delay
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    const QPoint at = CellCentre(c.row, c.column);
    // A synthetic tooltip request at the cell centre, sent straight to the viewport, must show the
    // whole text only for a cut cell.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.cut ? c.text : QString());
  }
  QToolTip::hideText();
}

}  // namespace
