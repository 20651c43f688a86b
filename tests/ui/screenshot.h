#pragma once
// Renders a widget to build/screenshots/<name>.png so that a reviewer can look at every window
// without clicking through the program. TORVANE_SCREENSHOT_DIR names another folder.
#include <QString>
#include <QStringList>

class QPainter;
class QWidget;

// Shows the widget if needed, lets pending layout and paint events run, and saves it.
// Returns the file written, or an empty text when it could not be written.
QString SaveScreenshot(QWidget* widget, const QString& name);
QString ScreenshotFolder();

// The main window's frame, drawn by hand so that pages and controls are pictured where users
// see them: the amber ground, the title bar with the program's name and the tab strip with
// these labels.
void PaintMainWindowFrame(QPainter& painter, int width, const QStringList& tabLabels);
