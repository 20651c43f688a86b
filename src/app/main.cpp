// torvane: the desktop update client. It takes no arguments.
#include <QApplication>

#include "app/dovalink_app.h"
#include "update/self_update.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(SelfUpdateToolName());
  QApplication::setApplicationVersion(OwnClientVersion());
  // The dialogs run one after the other; closing one must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  CDovalinkApp dovalink;
  dovalink.InitInstance();
  return dovalink.ExitInstance();
}
