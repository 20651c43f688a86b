#include "ui/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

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
  const QString file = folder + "/" + name + ".png";
  return widget->grab().save(file, "PNG") ? file : QString();
}
