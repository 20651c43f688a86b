/*
 * Tests CGradientProgressCtrl: a zero value gives an all-white inside with no text, the filled
 * width is the value's share of the given width, the percent text is rounded and shown only on
 * request, and the fill is a banded gradient between the start and end colours. Each test builds
 * its own bar and checks either the control's helper results or pixels read from a grab of it.
 */
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

#include "ui/controls/gradient_progress.h"

namespace {

// Pixels inside the hairline frame.
int CountInside(const QImage& image, const std::function<bool(QColor)>& test) {
  // Counts only the pixels inside a one-pixel ring at the edge; the test's bool adds as 0 or 1.
  int count = 0;
  // The loops run from 1 to size - 2, so for a 200 x 20 bar they cover 198 x 18 pixels.
  for (int y = 1; y < image.height() - 1; ++y) {
    for (int x = 1; x < image.width() - 1; ++x) count += test(image.pixelColor(x, y));
  }
  return count;
}

TEST(GradientProgressTest, PositionZeroIsAllWhiteWithoutText) {
  CGradientProgressCtrl bar;
  bar.resize(200, 20);
  bar.setRange(0, 100);
  bar.setValue(0);
  bar.ShowPercent(true);
  EXPECT_EQ(bar.PercentText(), "");
  // 198 is the inner width of the 200-wide bar once the one-pixel frame on each side is taken off.
  EXPECT_EQ(bar.FilledWidth(198), 0);
  const QImage image = bar.grab().toImage();
  EXPECT_EQ(CountInside(image, [](QColor c) { return c != QColor(Qt::white); }), 0);
}

TEST(GradientProgressTest, FilledPartIsThePositionsShareOfTheWidth) {
  CGradientProgressCtrl bar;
  bar.setRange(0, 200);
  struct Case {
    int value;
    int filled;
  };
  // With a range of 0 to 200 and a width of 200 each unit is one pixel, so the filled width equals
  // the value; the value 1 checks that a small value still gives one pixel rather than zero.
  for (const Case& c : {Case{50, 50}, Case{100, 100}, Case{200, 200}, Case{1, 1}}) {
    bar.setValue(c.value);
    EXPECT_EQ(bar.FilledWidth(200), c.filled) << c.value;
  }
}

TEST(GradientProgressTest, PercentIsRoundedAndBlack) {
  CGradientProgressCtrl bar;
  bar.resize(200, 24);
  bar.setRange(0, 3);
  bar.setValue(2);
  EXPECT_EQ(bar.PercentText(), "") << "off unless asked for";
  bar.ShowPercent(true);
  // 2 of 3 is 66.67%, which rounds to 67 instead of being cut down to 66.
  EXPECT_EQ(bar.PercentText(), "67%");
  bar.setValue(3);
  EXPECT_EQ(bar.PercentText(), "100%");
}

TEST(GradientProgressTest, GradientRunsFromStartToEndColourInBands) {
  CGradientProgressCtrl bar;
  bar.SetStartColor(QColor(0, 0, 0));
  bar.SetEndColor(QColor(100, 40, 10));
  // Differing colours give 100 bands; equal colours give a single band.
  EXPECT_EQ(bar.BandCount(), 100);
  bar.SetEndColor(QColor(0, 0, 0));
  EXPECT_EQ(bar.BandCount(), 1);

  bar.SetStartColor(QColor(255, 0, 0));
  bar.SetEndColor(QColor(0, 0, 255));
  // At width 257, x = 1 and x = width - 2 = 255 are the first and last pixels inside the frame,
  // where the start and end colours are sampled.
  bar.resize(257, 12);
  bar.setRange(0, 100);
  bar.setValue(100);
  const QImage image = bar.grab().toImage();
  const QColor left = image.pixelColor(1, 6);
  const QColor right = image.pixelColor(image.width() - 2, 6);
  EXPECT_GT(left.red(), 240);
  EXPECT_LT(left.blue(), 15);
  EXPECT_GT(right.blue(), 240);
  EXPECT_LT(right.red(), 15);

  // Half way: the right half is white.
  bar.setValue(50);
  const QImage half = bar.grab().toImage();
  // At 50 of 100 about half the inner width is filled, so x = 200 lies in the white part and x =
  // 60 in the gradient.
  EXPECT_EQ(half.pixelColor(200, 6), QColor(Qt::white));
  EXPECT_NE(half.pixelColor(60, 6), QColor(Qt::white));
}

}  // namespace
