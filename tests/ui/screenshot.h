#pragma once
// Renders a widget to build/screenshots/<name>.png so that a reviewer can look at every window
// without clicking through the program. TORVANE_SCREENSHOT_DIR names another folder.
#include <QString>

class QWidget;

// Shows the widget if needed, lets pending layout and paint events run, and saves it.
// Returns the file written, or an empty text when it could not be written.
QString SaveScreenshot(QWidget* widget, const QString& name);
QString ScreenshotFolder();
