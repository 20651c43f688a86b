/*
 * Test helpers that save a widget as a PNG and hand-paint the main window's frame. SaveScreenshot
 * shows the widget and drains pending events so layout and painting have run. It then grabs the
 * widget into the folder ScreenshotFolder picks. When the test language index is not 0, the file
 * name gets that language's lower-case code as a prefix. PaintMainWindowFrame draws the title bar,
 * the program name and the tab strip with its labels from skin pictures.
 */
#include "ui/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "text/language.h"
#include "ui/controls/skin.h"
#include "ui/fonts.h"
#include "ui/test_language.h"

QString ScreenshotFolder() {
  const QString configured = qEnvironmentVariable("TORVANE_SCREENSHOT_DIR");
  return configured.isEmpty() ? QStringLiteral(TORVANE_SOURCE_DIR "/build/screenshots") : configured;
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
  if (!widget) return {};
  if (!widget->isVisible()) widget->show();
  // Three passes let the events queued by show(), such as layout requests and the paints they
  // cause, run before the grab.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QString folder = ScreenshotFolder();
  // A folder that cannot be made gives the same empty result as a failed save.
  if (!QDir().mkpath(folder)) return {};
  // The run in another language keeps its pictures beside the English ones: ar_desktop_....
  QString prefix;
  if (const int index = ui_test::TestLanguageIndex())
    prefix = QString::fromLatin1(LanguageTable()[index].code).toLower() + "_";
  const QString file = folder + "/" + prefix + name + ".png";
  return widget->grab().save(file, "PNG") ? file : QString();
}

void PaintMainWindowFrame(QPainter& painter, int width, const QStringList& tabLabels) {
  painter.drawPixmap(QRect(0, 0, width, 40), skin::Png(skin::kTitleBar));
  painter.setFont(UiFont24());
  painter.setPen(skin::Ink());
  painter.drawText(QRect(10, 8, 600, 28), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Torvane  V8.72"));
  painter.drawPixmap(QRect(0, skin::kTabStripTop, width, skin::kTabStripHeight),
                     skin::Png(skin::TabStrip(0)));
  painter.setFont(UiFont16());
  painter.setPen(Qt::white);
  // Labels beyond kTabCount are dropped, and fewer labels leave the rest of the strip bare.
  for (int i = 0; i < skin::kTabCount && i < tabLabels.size(); ++i) {
    painter.drawText(QRect(i * skin::kTabWidth, skin::kTabStripTop + skin::kTabLabelTop,
                           skin::kTabWidth, skin::kTabLabelHeight),
                     Qt::AlignCenter, tabLabels[i]);
  }
}
