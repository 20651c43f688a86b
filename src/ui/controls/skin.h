#pragma once
// The program's skin: PNG pictures kept as Qt resources under their numeric ids
// (":/skin/<id>.png", generated at build time by tools/skins) and the colours that every
// window shares, so that all screens look like one product.
#include <QColor>
#include <QPixmap>
#include <QString>

namespace skin {

// Picture ids.
enum : int {
  kAppIcon = 128,        // window icon, 256 x 256
  kCloseButton = 131,    // strip of four 46 x 28 frames: normal, hover, pressed, disabled
  kMinimiseButton = 132, // strip of four 31 x 28 frames
  kButtonDark = 133,     // action button strip, four 140 x 36 frames, white caption
  kButtonRed = 134,      // destructive action button strip, four 140 x 36 frames
  kTitleBar = 144,       // 950 x 40
  kTabStrip0 = 145,      // 950 x 100 tab strips with tab 0..3 selected: 145, 146, 147, 148
  kMarker = 170,         // 16 x 16 marker in front of required fields
  kCheckOff = 180,       // 16 x 16 check box, unticked
  kCheckOn = 181,        // 16 x 16 check box, ticked
  kChevron = 182,        // 10 x 6 drop-down arrow
  kSubTabOff = 314,      // sub-tab button strip, four 150 x 36 frames, not selected
  kSubTabOn = 315,       // the same, selected
};
inline int TabStrip(int tab) { return kTabStrip0 + tab; }

// Tab strip geometry the strip pictures are drawn for (window coordinates).
constexpr int kTabWidth = 190;
constexpr int kTabCount = 4;
constexpr int kTabStripTop = 40;
constexpr int kTabStripHeight = 100;
// The tab pictures carry an icon in the upper part of each cell; the label belongs below it.
// Label cell of tab i inside the strip: (i * kTabWidth, kTabLabelTop, kTabWidth, kTabLabelHeight).
constexpr int kTabLabelTop = 60;
constexpr int kTabLabelHeight = 28;

// Colours.
inline QColor Amber() { return QColor(0xFD, 0xC3, 0x00); }       // the main window's background
inline QColor AmberDark() { return QColor(0xC9, 0x9A, 0x00); }
inline QColor Charcoal() { return QColor(0x23, 0x27, 0x2E); }    // tab strip, dark buttons
inline QColor Slate() { return QColor(0x5B, 0x61, 0x6B); }
inline QColor Ink() { return QColor(0x1F, 0x23, 0x28); }         // body text
inline QColor Page() { return QColor(0xFA, 0xFA, 0xF8); }        // page background
inline QColor Line() { return QColor(0xD5, 0xD8, 0xDD); }        // borders, grid lines
inline QColor Selection() { return QColor(0xFF, 0xF1, 0xBF); }   // selected list row
inline QColor Hint() { return QColor(200, 200, 200); }           // hint text in empty fields
inline QColor Link() { return QColor(0, 0, 255); }               // hyperlink label under the mouse
inline QColor HoverRed() { return QColor(255, 0, 0); }           // hover label under the mouse

QString ResourcePath(int id);  // ":/skin/<id>.png"
// The picture of an id, loaded once; a null pixmap when there is none.
QPixmap Png(int id);
// Puts another picture in place of an id for the rest of the run (previews and tests);
// a null pixmap restores the resource.
void ReplacePng(int id, const QPixmap& picture);

// Style sheet for the plain Qt widgets (combo boxes, scroll bars, message boxes, tool tips)
// so they match the skinned controls.
QString ApplicationStyleSheet();
// The whole look, set once at start-up: Fusion style, the palette, the style sheet and the
// window icon. Tests set it too, so that screenshots show what users see.
void ApplyApplicationLook();

}  // namespace skin
