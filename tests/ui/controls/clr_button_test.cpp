/*
 * Drives ClrButton through hover, leave, press, release and disable with synthetic Qt events, and
 * checks which state it redraws in and which picture it paints. The fixture registers a 400 × 20
 * strip under id 9001 through skin::ReplacePng before each test and clears it afterwards. The
 * strip's four 100-pixel frames each have their own colour, so sampling a pixel shows which frame
 * was drawn. The states run 0 normal, 1 hover, 2 pressed and 3 disabled. The frame for state n
 * starts at x = n × 100, or the nth separate picture is used instead. The last test checks the
 * sizes of the skins the program ships.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "ui/controls/clr_button.h"
#include "ui/controls/skin.h"

namespace {

// Records every state the button redraws in.
class RecordingButton : public ClrButton {
 public:
  using ClrButton::ClrButton;
  // One entry per Redraw call, holding the state current at that moment.
  std::vector<int> redraws;

 protected:
  void Redraw() override {
    // The state is recorded before the base class draws, so the order of the entries matches the
    // order of the calls.
    redraws.push_back(CurrentState());
    ClrButton::Redraw();
  }
};

constexpr int kStripId = 9001;
const QColor kFrameColours[4] = {Qt::red, Qt::green, Qt::blue, Qt::magenta};

// A 400 x 20 strip whose four frames have their own colour.
QPixmap ColouredStrip() {
  QImage image(400, 20, QImage::Format_ARGB32);
  QPainter p(&image);
  for (int i = 0; i < 4; ++i) p.fillRect(i * 100, 0, 100, 20, kFrameColours[i]);
  return QPixmap::fromImage(image);
}

QColor CentreColour(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  // Samples the middle column near the top edge; the frames are solid colours, so any pixel of the
  // frame would give the same answer.
  return image.pixelColor(image.width() / 2, 2);
}

void MoveInto(QWidget& widget) {
  // A move at (5, 5) with no button held.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

void Leave(QWidget& widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&widget, &leave);
}

class ClrButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { skin::ReplacePng(kStripId, ColouredStrip()); }
  void TearDown() override { skin::ReplacePng(kStripId, QPixmap()); }
};

TEST_F(ClrButtonTest, HoverAndLeaveRedrawInStatesOneThenZero) {
  RecordingButton button;
  button.SetStripImage(kStripId);
  // Redraws caused by setting the image are dropped, so only the events below are counted.
  button.redraws.clear();

  MoveInto(button);
  EXPECT_EQ(button.CurrentState(), ClrButton::kHover);
  MoveInto(button);  // further moves wait for the leave notification
  Leave(button);
  EXPECT_EQ(button.CurrentState(), ClrButton::kNormal);
  // Only one hover redraw is recorded for the two moves, followed by the normal redraw from the
  // leave.
  EXPECT_EQ(button.redraws, (std::vector<int>{1, 0}));

  MoveInto(button);  // after leaving, the next move hovers again
  EXPECT_EQ(button.redraws, (std::vector<int>{1, 0, 1}));
}

TEST_F(ClrButtonTest, PressAndReleaseRedrawPressedThenHoverAndClick) {
  RecordingButton button;
  button.SetStripImage(kStripId);
  button.resize(60, 20);
  QSignalSpy clicks(&button, &QPushButton::clicked);
  button.redraws.clear();

  QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(button.CurrentState(), ClrButton::kPressed);
  EXPECT_TRUE(button.IsPressedDown());
  QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(button.CurrentState(), ClrButton::kHover);
  EXPECT_FALSE(button.IsPressedDown());

  ASSERT_GE(button.redraws.size(), 2u);
  // A release may cause more than one redraw, so the test checks only that a pressed redraw
  // happened and that hover came last.
  const auto pressedAt = std::find(button.redraws.begin(), button.redraws.end(), 2);
  ASSERT_NE(pressedAt, button.redraws.end());
  EXPECT_EQ(button.redraws.back(), 1);
  // The button was resized to 60 × 20 so that the release at (10, 10) falls inside it and counts
  // as a click.
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ClrButtonTest, StripFrameIsTheStatesQuarter) {
  ClrButton button;
  button.SetStripImage(kStripId);
  struct Case {
    int state;
    QRect expected;
  };
  for (const Case& c : {Case{0, QRect(0, 0, 100, 20)}, Case{1, QRect(100, 0, 100, 20)},
                        Case{2, QRect(200, 0, 100, 20)}, Case{3, QRect(300, 0, 100, 20)}}) {
    // Each frame is a quarter of the strip width: 400 / 4 = 100 pixels, starting at state × 100.
    EXPECT_EQ(button.SourceRect(QSize(400, 20), c.state), c.expected) << "state " << c.state;
  }
  button.SetImages(1, 2, 3, 4);
  // With separate images, the source rectangle is the whole picture whatever the state.
  EXPECT_EQ(button.SourceRect(QSize(400, 20), 2), QRect(0, 0, 400, 20));
}

TEST_F(ClrButtonTest, DrawsTheFrameOfItsState) {
  ClrButton button;
  button.SetStripImage(kStripId);
  button.resize(50, 20);
  EXPECT_EQ(CentreColour(button), kFrameColours[0]);

  MoveInto(button);
  EXPECT_EQ(CentreColour(button), kFrameColours[1]);

  // Pressed: the part of the strip from x = 200 to 300, stretched over the button.
  QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  const QImage pressed = button.grab().toImage();
  // The 100-pixel frame is stretched over the 50-pixel width, so the left edge, middle and right
  // edge all show the pressed colour.
  for (int x : {0, 25, 49}) EXPECT_EQ(pressed.pixelColor(x, 10), kFrameColours[2]) << "x " << x;
  QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));

  button.setEnabled(false);
  // A disabled button draws the fourth frame.
  EXPECT_EQ(CentreColour(button), kFrameColours[3]);
}

TEST_F(ClrButtonTest, SeparateImagesDrawThePictureOfTheState) {
  for (int i = 0; i < 4; ++i) {
    QPixmap picture(10, 10);
    picture.fill(kFrameColours[i]);
    skin::ReplacePng(9100 + i, picture);
  }
  ClrButton button;
  button.SetImages(9100, 9101, 9102, 9103);
  button.resize(40, 16);
  EXPECT_EQ(CentreColour(button), kFrameColours[0]);
  QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(CentreColour(button), kFrameColours[2]);
  QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(CentreColour(button), kFrameColours[1]);
  // Ids 9100 to 9103 are cleared again, as TearDown does for the strip.
  for (int i = 0; i < 4; ++i) skin::ReplacePng(9100 + i, QPixmap());
}

TEST_F(ClrButtonTest, CaptionIsWhiteOnThePicture) {
  ClrButton button(QStringLiteral("MMMM"));
  button.SetStripImage(kStripId);
  button.resize(120, 30);
  const QImage image = button.grab().toImage();
  int white = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Counts the pixels that are exactly white; the wide letters of "MMMM" give well over 10 of
    // them when the caption is drawn.
    for (int x = 0; x < image.width(); ++x) white += image.pixelColor(x, y) == QColor(Qt::white);
  }
  EXPECT_GT(white, 10);
}

TEST_F(ClrButtonTest, TheRealSkinsHaveFourFrames) {
  for (int id : {skin::kCloseButton, skin::kMinimiseButton, skin::kButtonDark, skin::kButtonRed,
                 skin::kSubTabOff, skin::kSubTabOn}) {
    const QPixmap strip = skin::Png(id);
    ASSERT_FALSE(strip.isNull()) << id;
    // A width that divides by 4 gives four frames of equal whole width.
    EXPECT_EQ(strip.width() % 4, 0) << id;
  }
  // The close button's frames are 46 pixels wide and the minimise button's are 31, each 28 high.
  EXPECT_EQ(skin::Png(skin::kCloseButton).size(), QSize(46 * 4, 28));
  EXPECT_EQ(skin::Png(skin::kMinimiseButton).size(), QSize(31 * 4, 28));
  EXPECT_EQ(skin::Png(skin::kTitleBar).size(), QSize(950, 40));
  for (int tab = 0; tab < skin::kTabCount; ++tab) {
    EXPECT_EQ(skin::Png(skin::TabStrip(tab)).size(), QSize(950, 100)) << tab;
  }
  EXPECT_EQ(skin::Png(skin::kMarker).size(), QSize(16, 16));
  EXPECT_FALSE(skin::Png(skin::kAppIcon).isNull());
}

}  // namespace
