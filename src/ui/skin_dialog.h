#pragma once
// The frame every window of the client shares: no system caption, the skinned title bar with
// the title in UiFont24, the close button (and the minimise button where asked), the amber
// ground, and dragging by any free spot. Qt paints widgets into a back buffer and shows it in
// one step, so the skinned windows do not flicker.
#include <QDialog>
#include <QPoint>
#include <optional>

class ClrButton;
class CStaticEx;
class CLabelEx;
class CSkinEdit;
class QLabel;
class QPainter;

class CSkinDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTitleBarHeight = 40;

  CSkinDialog(QWidget* parent, QSize size, bool minimiseBox);

  void SetTitleText(const QString& title);  // drawn in the title bar; also the window title
  QString TitleText() const { return title_; }
  // The dark band below the title bar, as tall as the main window's tab strip, with the
  // program's icon, a heading and a line under it: the large windows' header.
  static constexpr int kBandHeight = 100;
  void SetBand(const QString& heading, const QString& line);

  ClrButton* CloseButton() const { return closeButton_; }
  ClrButton* MinimiseButton() const { return minimiseButton_; }

 protected:
  // The close button: closes with the cancel result unless a subclass decides otherwise.
  virtual void OnCloseButton();
  // Draws the ground and the title bar; subclasses draw more on top.
  virtual void PaintBackground(QPainter& painter);
  // The area of the window below the title bar.
  QRect ClientArea() const;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Starts dragging the window from a press at global position `global`.
  void BeginDrag(const QPointF& global);

 private:
  QString title_;
  QString bandHeading_;
  QString bandLine_;
  ClrButton* closeButton_ = nullptr;
  ClrButton* minimiseButton_ = nullptr;
  std::optional<QPoint> dragOffset_;
};

// A white panel with a thin border on the amber ground: the body of a form.
class CFormPanel : public QWidget {
  Q_OBJECT
 public:
  explicit CFormPanel(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Building blocks of the forms, in the fonts and colours every dialog uses.
namespace form {
QLabel* Note(QWidget* parent, const QString& text);        // UiFont16, grey, word-wrapped
CStaticEx* Label(QWidget* parent, const QString& text);    // UiFont16, ink
CSkinEdit* Edit(QWidget* parent, int maxLength = 0);       // UiFont16, 30 pixels high
CLabelEx* Link(QWidget* parent, const QString& text);      // UiFont16 hyperlink
ClrButton* Button(QWidget* parent, const QString& caption);  // dark action button
QWidget* Marker(QWidget* parent);  // the required-field marker, 16 x 16
}  // namespace form
