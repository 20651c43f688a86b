/*
 * Loads the skin's numbered PNG resources on demand and keeps each result in a process-wide cache
 * keyed by id, which ReplacePng can overwrite or clear. ApplyApplicationLook builds the whole
 * application look in one pass: it switches to the Fusion style, recolours the application palette
 * from the shared skin colours, installs the style sheet and sets the window icon through the same
 * cache. The Qt resources are registered lazily, just before the first file is read.
 */
#include "ui/controls/skin.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

// The skin resources live in a static library; referencing their initialiser keeps the linker
// from dropping them.
static void EnsureSkinResources() {
  // A function-local static runs its initialiser exactly once, so registration happens on the
  // first call only; the function sits outside any namespace because Q_INIT_RESOURCE cannot be
  // used inside one.
  static const bool done = [] {
    Q_INIT_RESOURCE(skins);
    return true;
  }();
  (void)done;
}

namespace skin {
namespace {

// Created on first use and shared by Png and ReplacePng for the whole run.
QHash<int, QPixmap>& Cache() {
  static QHash<int, QPixmap> cache;
  return cache;
}

}  // namespace

// For example id 182 gives ":/skin/182.png".
QString ResourcePath(int id) { return QStringLiteral(":/skin/%1.png").arg(id); }

QPixmap Png(int id) {
  // Pixmaps belong to the GUI thread, so the cache needs no lock.
  auto& cache = Cache();
  // A hit returns the stored pixmap, including a null one stored by an earlier failed load, so a
  // missing file is looked up only once.
  auto it = cache.constFind(id);
  if (it != cache.constEnd()) return *it;
  // Registration is needed only before a real file read, so cache hits skip it.
  EnsureSkinResources();
  QPixmap picture(ResourcePath(id), "PNG");
  cache.insert(id, picture);
  return picture;
}

// Removing rather than storing a null lets the next Png call read the resource file again.
void ReplacePng(int id, const QPixmap& picture) {
  if (picture.isNull()) {
    Cache().remove(id);
  } else {
    Cache().insert(id, picture);
  }
}

// The image urls name the same files as kChevron, kCheckOff and kCheckOn, but they are read
// straight from the resources, so ReplacePng does not change them.
QString ApplicationStyleSheet() {
  return QStringLiteral(R"(
QComboBox {
  border: 1px solid #D5D8DD; border-radius: 3px; padding: 2px 24px 2px 6px;
  background: #FFFFFF; color: #1F2328; min-height: 20px;
}
QComboBox:hover { border-color: #A9AEB5; }
QComboBox:focus { border-color: #C99A00; }
QComboBox:disabled { background: #F1F2F4; color: #8A9099; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 20px;
  border-left: 1px solid #E4E6EA; }
QComboBox::down-arrow { image: url(:/skin/182.png); width: 10px; height: 6px; }
QComboBox::down-arrow:disabled { image: none; }
QComboBox QAbstractItemView { border: 1px solid #A9AEB5; background: #FFFFFF; color: #1F2328;
  selection-background-color: #FFF1BF; selection-color: #1F2328; outline: 0; }
QScrollBar:vertical { background: #F1F2F4; width: 12px; margin: 0; }
QScrollBar:horizontal { background: #F1F2F4; height: 12px; margin: 0; }
QScrollBar::handle:vertical { background: #B9BDC4; min-height: 24px; border-radius: 4px; margin: 2px; }
QScrollBar::handle:horizontal { background: #B9BDC4; min-width: 24px; border-radius: 4px; margin: 2px; }
QScrollBar::handle:hover { background: #8A9099; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolTip { background: #23272E; color: #FFFFFF; border: 0; padding: 4px; }
QMessageBox { background: #FAFAF8; }
QMessageBox QLabel { color: #1F2328; }
QMessageBox QPushButton, QDialogButtonBox QPushButton {
  background: #2F343C; color: #FFFFFF; border: 0; border-radius: 4px;
  padding: 5px 18px; min-width: 64px;
}
QMessageBox QPushButton:hover, QDialogButtonBox QPushButton:hover { background: #3D434C; }
QMessageBox QPushButton:pressed, QDialogButtonBox QPushButton:pressed { background: #1E2227; }
QCheckBox { color: #1F2328; spacing: 6px; }
QCheckBox::indicator { width: 16px; height: 16px; }
QCheckBox::indicator:unchecked { image: url(:/skin/180.png); }
QCheckBox::indicator:checked { image: url(:/skin/181.png); }
)");
}

void ApplyApplicationLook() {
  // QStyleFactory::create returns null when the style is not available, and the current style is
  // kept then.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  // Starts from the current application palette, so roles not set below keep their values.
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, Page());
  palette.setColor(QPalette::WindowText, Ink());
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF8, 0xFA));
  palette.setColor(QPalette::Text, Ink());
  palette.setColor(QPalette::Button, QColor(0xEC, 0xEE, 0xF1));
  palette.setColor(QPalette::ButtonText, Ink());
  palette.setColor(QPalette::Highlight, Selection());
  palette.setColor(QPalette::HighlightedText, Ink());
  palette.setColor(QPalette::ToolTipBase, Charcoal());
  palette.setColor(QPalette::ToolTipText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, Hint());
  QApplication::setPalette(palette);
  qApp->setStyleSheet(ApplicationStyleSheet());
  // The icon goes through the cache, so a replacement made earlier with ReplacePng for kAppIcon is
  // what gets shown; a missing picture leaves the current window icon.
  const QPixmap icon = Png(kAppIcon);
  if (!icon.isNull()) QApplication::setWindowIcon(QIcon(icon));
}

}  // namespace skin
