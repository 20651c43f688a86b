#pragma once
// Static texts of the skin.
//
// CStaticEx draws its text transparently (or on its own background colour) in its own font and
// colour. CLabelEx is a label that can act as a hyperlink (blue and underlined under the mouse)
// or a hover label (red under the mouse); a click toggles its checked state.
#include <QColor>
#include <QLabel>
#include <optional>

class CStaticEx : public QLabel {
  Q_OBJECT
 public:
  explicit CStaticEx(QWidget* parent = nullptr);
  CStaticEx(const QString& text, QWidget* parent = nullptr);

  void SetTextColor(const QColor& colour);
  // Fills the control before the text; without one the parent shows through.
  void SetBkColor(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor textColour_;
  std::optional<QColor> background_;
};

class CLabelEx : public QLabel {
  Q_OBJECT
 public:
  enum Mode { kPlain, kHyperlink, kHover };

  explicit CLabelEx(QWidget* parent = nullptr);
  CLabelEx(const QString& text, QWidget* parent = nullptr);

  void SetMode(Mode mode);
  void SetTextColor(const QColor& colour);
  // The colour drawn now: the mode's colour while the mouse is over the label.
  QColor DrawnColor() const;
  bool IsUnderlined() const;

  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked);

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Init();

  Mode mode_ = kPlain;
  QColor textColour_;
  bool over_ = false;
  bool checked_ = false;
};
