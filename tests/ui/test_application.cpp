// UI tests run on Qt's offscreen platform with the program's own look.
#include <QApplication>
#include <QtGlobal>

#include <memory>

#include "ui/controls/skin.h"

std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  auto app = std::make_unique<QApplication>(argc, argv);
  skin::ApplyApplicationLook();
  return app;
}
