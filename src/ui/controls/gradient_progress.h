#pragma once
// Progress bar of the skin: the filled part shows a horizontal gradient from the start colour
// to the end colour, the rest is white; optionally the percentage is drawn in the middle.
#include <QColor>
#include <QProgressBar>

class CGradientProgressCtrl : public QProgressBar {
  Q_OBJECT
 public:
  explicit CGradientProgressCtrl(QWidget* parent = nullptr);

  void SetStartColor(const QColor& colour);
  void SetEndColor(const QColor& colour);
  void SetTextColor(const QColor& colour);
  void ShowPercent(bool show);

  // Number of colour bands across the whole width: the largest difference of the red, green
  // and blue components of the two colours (at least 1).
  int BandCount() const;
  // Width of the filled part for the current position; 0 when the position is not inside
  // (minimum, maximum].
  int FilledWidth(int fullWidth) const;
  // The text drawn in the middle, or empty.
  QString PercentText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor start_;
  QColor end_;
  QColor textColour_ = Qt::black;
  bool showPercent_ = false;
};
