// Renders every skinned control, in its states, into build/screenshots/controls_gallery.png,
// and the skin pictures into skins.png, for a look at the whole family at once.
#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/screenshot.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/gradient_progress.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/skin.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"

namespace {

// A main-window-like backdrop: title bar, tab strip, the amber band, a page.
class Backdrop : public QWidget {
 public:
  // The page fill below starts at y = 176 and is 700 - 196 = 504 high, so it ends at 680, leaving
  // 20 pixels of amber at the bottom and 2 pixels at each side.
  Backdrop() { resize(950, 700); }

 protected:
  // Amber is painted first, then the frame and the page over it, so amber shows only where neither
  // covers it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), skin::Amber());
    PaintMainWindowFrame(p, width(), {"Update", "User information", "Feedback", "Print"});
    p.fillRect(QRect(2, 176, width() - 4, height() - 196), skin::Page());
  }
};

// The move has no button held and lands 3 pixels inside the button; sendEvent delivers it at once,
// before the screenshot is taken.
void Hover(ClrButton* button) {
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &move);
}

// No release follows, so the button is grabbed while still held down.
void Press(ClrButton* button) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(button, &press);
}

TEST(GalleryTest, RendersTheControls) {
  Backdrop window;
  // The fonts are created before the controls below, which set their fonts from UiFont16 and
  // UiFont20.
  CreateUiFonts(LanguageForIndex(0));

  auto* close = new ClrButton(&window);
  close->SetStripImage(skin::kCloseButton);
  // Close spans x 904 to 950; minimise at 950 - 77 = 873 is 31 wide and ends at 904, touching the
  // close button's left edge.
  close->setGeometry(window.width() - 46, 2, 46, 28);
  auto* minimise = new ClrButton(&window);
  minimise->SetStripImage(skin::kMinimiseButton);
  minimise->setGeometry(window.width() - 77, 2, 31, 28);
  Hover(close);

  auto* updateTab = new ClrButton("Update", &window);
  updateTab->SetStripImage(skin::kSubTabOn);
  updateTab->setGeometry(10, 140, 150, 36);
  auto* installedTab = new ClrButton("Installed software", &window);
  installedTab->SetStripImage(skin::kSubTabOff);
  installedTab->setGeometry(162, 140, 150, 36);

  // Action buttons in their four states.
  const char* states[] = {"Normal", "Hover", "Pressed", "Disabled"};
  // Four state columns at x = 20, 170, 320 and 470, each with a dark button at y = 196 and a red
  // one 44 pixels lower, eight buttons in all.
  for (int s = 0; s < 4; ++s) {
    for (int kind = 0; kind < 2; ++kind) {
      auto* button = new ClrButton(states[s], &window);
      button->SetStripImage(kind ? skin::kButtonRed : skin::kButtonDark);
      button->setGeometry(20 + s * 150, 196 + kind * 44, 140, 36);
      if (s == 1) Hover(button);
      if (s == 2) Press(button);
      if (s == 3) button->setEnabled(false);
    }
  }
  // 80 pixels high, so there is room for the caption to wrap onto more than one line.
  auto* wrapped = new ClrButton("A caption too long for its button", &window);
  wrapped->SetStripImage(skin::kButtonDark);
  wrapped->setGeometry(620, 196, 120, 80);
  // Placed beside the buttons with no offset so the two can be compared.
  auto* offset = new ClrButton("Offset 6", &window);
  offset->SetStripImage(skin::kButtonDark);
  offset->SetTextOffset(6);
  offset->setGeometry(750, 196, 120, 36);

  // Labels.
  auto* label = new CStaticEx("Static text in UiFont20", &window);
  label->setFont(UiFont20());
  label->setGeometry(20, 290, 280, 26);
  auto* wrappedLabel = new CStaticEx("A static text wider than its control wraps inside small margins", &window);
  wrappedLabel->setFont(UiFont16());
  wrappedLabel->SetBkColor(QColor(0xEF, 0xEF, 0xEF));
  wrappedLabel->setGeometry(300, 290, 220, 42);
  auto* link = new CLabelEx("Terms of use (hyperlink, under the mouse)", &window);
  link->setFont(UiFont16());
  link->SetMode(CLabelEx::kHyperlink);
  link->setGeometry(540, 290, 300, 22);
  // Only the hyperlink label gets the enter event, so it is drawn as under the mouse and the hover
  // label next to it in its resting look.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(link, &enter);
  auto* hover = new CLabelEx("Forgot password? (hover label)", &window);
  hover->setFont(UiFont16());
  hover->SetMode(CLabelEx::kHover);
  hover->setGeometry(540, 314, 300, 22);

  // Edits: a hint, a typed password, a numeric field, a marker in front of a required field.
  auto* hinted = new CSkinEdit(&window);
  hinted->setFont(UiFont16());
  hinted->SetHintText("Login name");
  hinted->setGeometry(44, 346, 200, 28);
  auto* password = new CSkinEdit(&window);
  password->setFont(UiFont16());
  password->SetPassword(true);
  password->setText("secret");
  password->setGeometry(260, 346, 160, 28);
  auto* numeric = new CSkinEdit(&window);
  numeric->setFont(UiFont16());
  numeric->SetNumeric(true);
  numeric->setText("0123456789");
  numeric->setGeometry(436, 346, 140, 28);
  auto* disabled = new CSkinEdit(&window);
  disabled->setFont(UiFont16());
  disabled->setText("Disabled");
  disabled->setEnabled(false);
  disabled->setGeometry(592, 346, 140, 28);
  // The edit spans y 346 to 374 and the marker 352 to 368, so both are centred on y = 360, with
  // the marker to the left of the hinted edit at x = 44.
  auto* marker = new QLabel(&window);
  marker->setPixmap(skin::Png(skin::kMarker));
  marker->setGeometry(22, 352, 16, 16);

  // Progress bars: empty, part way with the percentage, full.
  const int values[] = {0, 42, 100};
  // Bars at x = 20, 320 and 620, each 280 wide, for the values 0, 42 and 100.
  for (int i = 0; i < 3; ++i) {
    auto* bar = new CGradientProgressCtrl(&window);
    bar->setRange(0, 100);
    bar->setValue(values[i]);
    bar->ShowPercent(true);
    bar->setGeometry(20 + i * 300, 388, 280, 20);
  }

  // The list: check boxes, a locked row, a choice cell, an editable cell, a link cell.
  auto* list = new CListCtrlEx(&window);
  list->setFont(UiFont16());
  list->Header()->setFont(UiFont16());
  list->setGeometry(20, 420, 910, 200);
  const char* heads[] = {"No.", "Name", "Version", "Language", "Release", "Size", "Status"};
  const int widths[] = {84, 160, 90, 85, 212, 120, 150};
  // The widths add up to 901, which fits inside the 910-wide list.
  for (int c = 0; c < 7; ++c) list->InsertColumn(c, heads[c], widths[c]);
  const QStringList rows[] = {
      {"001", "OS-SOFTWARE", "V2.10", "EN|DE", "2024-03-01", "12.4 MB", "Installed"},
      {"002", "AUDI", "V31.20", "EN", "2024-02-11", "45% (3.1 MB)", "1.2 MB/s"},
      {"003", "BMW/MINI", "V18.05", "EN|FR|DE", "2024-01-20", "", ""},
      {"004", "TOYOTA", "V12.00", "EN", "2023-12-02", "", "Waiting"},
      {"005", "VOLVO", "V9.40", "EN|SE", "2023-11-15", "", ""},
  };
  for (const QStringList& row : rows) list->AppendRow(row);
  // Row 0 is ticked before it is locked, so it is drawn as a locked, ticked row.
  list->SetCheck(0, true);
  list->LockCheck(0);
  list->SetCheck(1, true);
  // Each version cell offers its own version first, followed by "V1.00".
  for (int r = 0; r < 5; ++r) list->SetComboCell(r, 2, {rows[r][2], "V1.00"});
  list->SetEditableCell(3, 6);
  list->SetLinkCell(4, 1);
  list->setCurrentItem(list->topLevelItem(2));

  auto* description = new CSkinTextBox(&window);
  description->setFont(UiFont16());
  description->setReadOnly(true);
  description->setPlainText("EN : Adds live data for the 2024 models.\nDE : Neue Messwerte für Modelle ab 2024.");
  description->setGeometry(20, 628, 600, 50);

  // Taken before any editor is opened, so the gallery shows every cell closed.
  const QString file = SaveScreenshot(&window, "controls_gallery");
  ASSERT_FALSE(file.isEmpty());
  EXPECT_TRUE(QFileInfo(file).size() > 0);

  // The in-place editors over their cells.
  list->OpenEditor(3, 6);
  qobject_cast<QLineEdit*>(list->ActiveEditor())->setText("Editing a cell");
  EXPECT_FALSE(SaveScreenshot(list, "controls_list_edit").isEmpty());
  // Row 1, column 2 is a choice cell, so this opens the drop-down editor for the second picture.
  list->OpenEditor(1, 2);
  ASSERT_NE(qobject_cast<CCombBox*>(list->ActiveEditor()), nullptr);
  EXPECT_FALSE(SaveScreenshot(list, "controls_list_choice").isEmpty());
  list->CloseEditor();

  // The skin pictures themselves, on a neutral ground.
  QWidget sheet;
  sheet.resize(960, 520);
  sheet.setAutoFillBackground(true);
  QPalette palette = sheet.palette();
  palette.setColor(QPalette::Window, QColor(0xE9, 0xEB, 0xEE));
  sheet.setPalette(palette);
  // The three wide pictures are stacked down the sheet with 6 pixels between them.
  int y = 5;
  // The cast makes every element of the braced list an int, so the range-for can deduce one
  // element type.
  for (int id : {int(skin::kTitleBar), skin::TabStrip(1), skin::TabStrip(3)}) {
    auto* picture = new QLabel(&sheet);
    picture->setPixmap(skin::Png(id));
    picture->setGeometry(5, y, 950, skin::Png(id).height());
    y += skin::Png(id).height() + 6;
  }
  int x = 5;
  // The small pictures run left to right with 8 pixels between them and start a new row 44 pixels
  // lower once x passes 700.
  for (int id : {skin::kCloseButton, skin::kMinimiseButton, skin::kSubTabOff, skin::kSubTabOn}) {
    auto* picture = new QLabel(&sheet);
    picture->setPixmap(skin::Png(id));
    picture->setGeometry(x, y, skin::Png(id).width(), skin::Png(id).height());
    x += skin::Png(id).width() + 8;
    if (x > 700) {
      x = 5;
      y += 44;
    }
  }
  y += 44;
  x = 5;
  for (int id : {skin::kButtonDark, skin::kButtonRed}) {
    auto* picture = new QLabel(&sheet);
    picture->setPixmap(skin::Png(id));
    picture->setGeometry(x, y, skin::Png(id).width(), skin::Png(id).height());
    // After the two buttons y is 84 below the first button's row, which the step back below
    // undoes.
    y += 42;
  }
  x = 600;
  // Puts the marker and check pictures on the first button's row, starting at x = 600.
  y -= 84;
  for (int id : {skin::kMarker, skin::kCheckOff, skin::kCheckOn}) {
    auto* picture = new QLabel(&sheet);
    picture->setPixmap(skin::Png(id));
    picture->setGeometry(x, y, 16, 16);
    x += 24;
  }
  auto* icon = new QLabel(&sheet);
  // Scaled to fit within 96 x 96 keeping its proportions, and placed 10 pixels above that row.
  icon->setPixmap(skin::Png(skin::kAppIcon).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  icon->setGeometry(720, y - 10, 96, 96);
  EXPECT_FALSE(SaveScreenshot(&sheet, "skins").isEmpty());
}

}  // namespace
