#include "ui/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include "text/language.h"
#include "ui/test_language.h"

QString ScreenshotFolder() {
  const QString configured = qEnvironmentVariable("TORVANE_SCREENSHOT_DIR");
  return configured.isEmpty() ? QStringLiteral(TORVANE_SOURCE_DIR "/build/screenshots") : configured;
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
  if (!widget) return {};
  if (!widget->isVisible()) widget->show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QString folder = ScreenshotFolder();
  if (!QDir().mkpath(folder)) return {};
  // The run in another language keeps its pictures beside the English ones: ar_desktop_....
  QString prefix;
  if (const int index = ui_test::TestLanguageIndex())
    prefix = QString::fromLatin1(LanguageTable()[index].code).toLower() + "_";
  const QString file = folder + "/" + prefix + name + ".png";
  return widget->grab().save(file, "PNG") ? file : QString();
}
