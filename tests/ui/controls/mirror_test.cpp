// Under a right-to-left language the controls that draw themselves are mirrored: drawn right to
// left, a control without text or tick is the mirror image of itself drawn left to right, and the
// controls the windows place by hand stand at their mirrored places, also after a resize.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>

#include "text/language.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/gradient_progress.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"
#include "ui/skin_dialog.h"

namespace {

class MirroredControls : public ::testing::Test {
 protected:
  void SetUp() override { CreateUiFonts(LanguageForIndex(17)); }
  void TearDown() override { ui::ApplyLanguageDirection(LanguageForIndex(0)); }

  // The widget made and drawn once in each direction.
  static QImage Drawn(Qt::LayoutDirection direction,
                      const std::function<QWidget*()>& make) {
    QApplication::setLayoutDirection(direction);
    std::unique_ptr<QWidget> widget(make());
    widget->show();
    QCoreApplication::processEvents();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  static int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
  }
  // Drawn right to left, the control is (nearly: pictures keep their own orientation, edges
  // round) the mirror image of itself drawn left to right, and far from the unmirrored one.
  static void ExpectMirrorImage(const std::function<QWidget*()>& make, const char* what) {
    const QImage leftToRight = Drawn(Qt::LeftToRight, make);
    const QImage rightToLeft = Drawn(Qt::RightToLeft, make);
    ASSERT_FALSE(leftToRight.isNull()) << what;
    const int fromMirror = Differing(rightToLeft, leftToRight.mirrored(true, false));
    const int fromOriginal = Differing(rightToLeft, leftToRight);
    EXPECT_GT(fromOriginal, 0) << what << " looks the same both ways";
    EXPECT_LT(fromMirror * 4, fromOriginal) << what;
  }
};

TEST_F(MirroredControls, TitleBarButtonsStandAtTheLeftAndFollowTheDirection) {
  QApplication::setLayoutDirection(Qt::RightToLeft);
  CSkinDialog dialog(nullptr, QSize(500, 300), true);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.CloseButton()->geometry(), QRect(0, 2, 46, 28));
  EXPECT_EQ(dialog.MinimiseButton()->geometry(), QRect(46, 2, 31, 28));

  QApplication::setLayoutDirection(Qt::LeftToRight);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.CloseButton()->geometry(), QRect(500 - 46, 2, 46, 28));
  EXPECT_EQ(dialog.MinimiseButton()->geometry(), QRect(500 - 77, 2, 31, 28));
}

TEST_F(MirroredControls, PlacedControlsTakeTheirMirroredPlace) {
  QApplication::setLayoutDirection(Qt::RightToLeft);
  QWidget parent;
  parent.resize(400, 100);
  auto* child = new QWidget(&parent);
  ui::Place(child, 10, 20, 50, 30);
  EXPECT_EQ(child->geometry(), QRect(340, 20, 50, 30));
  parent.resize(500, 100);
  parent.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(child->geometry(), QRect(440, 20, 50, 30));
  ui::PlaceAt(child, 0, 0);
  EXPECT_EQ(child->geometry(), QRect(450, 0, 50, 30));
}

TEST_F(MirroredControls, ProgressFillsFromTheRight) {
  ExpectMirrorImage(
      [] {
        auto* bar = new CGradientProgressCtrl;
        bar->resize(200, 20);
        bar->setRange(0, 100);
        bar->setValue(40);
        return bar;
      },
      "progress bar");
}

TEST_F(MirroredControls, ListCheckBoxesAndHeaderCheckBoxStandAtTheRight) {
  ExpectMirrorImage(
      [] {
        auto* list = new CListCtrlEx;
        list->resize(300, 120);
        list->InsertColumn(0, QString(), 120);
        list->InsertColumn(1, QString(), 100);
        list->Header()->SetSelectAllEnabled(true);
        list->InsertItem(0, QString());
        list->InsertItem(1, QString());
        return list;
      },
      "list with header check box");
}

TEST_F(MirroredControls, CheckBoxIndicatorStandsAtTheRight) {
  ExpectMirrorImage(
      [] {
        auto* box = new QCheckBox;
        box->resize(120, 24);  // unticked: the tick itself is no mirror image
        return box;
      },
      "check box");
}

// Dark pixels (the arrow) in the columns [from, to) of the image.
int DarkPixels(const QImage& image, int from, int to) {
  int dark = 0;
  for (int y = 2; y < image.height() - 2; ++y) {
    for (int x = from; x < to; ++x) dark += qGray(image.pixel(x, y)) < 140;
  }
  return dark;
}

TEST_F(MirroredControls, ComboArrowStandsAtTheLeft) {
  auto make = [] {
    auto* combo = new QComboBox;
    combo->resize(200, 28);
    return combo;
  };
  const QImage leftToRight = Drawn(Qt::LeftToRight, make);
  const QImage rightToLeft = Drawn(Qt::RightToLeft, make);
  EXPECT_GT(DarkPixels(leftToRight, 170, 198), 0);
  EXPECT_EQ(DarkPixels(leftToRight, 2, 30), 0);
  EXPECT_GT(DarkPixels(rightToLeft, 2, 30), 0);
  EXPECT_EQ(DarkPixels(rightToLeft, 170, 198), 0);
}

TEST_F(MirroredControls, HeaderCheckBoxClickTicksEveryRow) {
  QApplication::setLayoutDirection(Qt::RightToLeft);
  CListCtrlEx list;
  list.resize(300, 120);
  list.InsertColumn(0, QStringLiteral("A"), 120);
  list.InsertColumn(1, QStringLiteral("B"), 100);
  list.Header()->SetSelectAllEnabled(true);
  list.InsertItem(0, QStringLiteral("one"));
  list.InsertItem(1, QStringLiteral("two"));
  list.show();
  QCoreApplication::processEvents();
  // The box of the first column sits at the right end of the header.
  CMyHeadCtrl* header = list.Header();
  const QPoint box(header->viewport()->width() - 14, header->height() / 2);
  ASSERT_EQ(header->logicalIndexAt(box), 0);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(box), header->viewport()->mapToGlobal(QPointF(box)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(header->viewport(), &press);
  EXPECT_TRUE(list.GetCheck(0));
  EXPECT_TRUE(list.GetCheck(1));
}

}  // namespace
