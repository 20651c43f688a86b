#pragma once
// Shared set-up of the desktop-window tests: a program folder with the build's text library
// and fonts, the devserver behind it, message boxes answered from a script, nested modal
// dialogs driven by the test instead of their own event loop.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "platform/message_box.h"
#include "platform/shell.h"
#include "support/devserver_process.h"
#include "support/program_folder.h"
#include "support/temp_card.h"
#include "text/text_library.h"
#include "ui/controls/skin.h"
#include "ui/fonts.h"
#include "ui/modal.h"
#include "support/recording_shell.h"
#include "support/recording_boxes.h"
#include "ui/test_language.h"

namespace desktop_test {

using test_support::RecordingBoxes;



// Nested dialogs go to `script` (which returns the dialog's result) instead of exec().
class ScriptedModals {
 public:
  using Script = std::function<int(QDialog&)>;
  ScriptedModals() {
    SetModalRunner([this](QDialog& dialog) {
      opened.push_back(dialog.metaObject()->className());
      return script ? script(dialog) : int(QDialog::Rejected);
    });
  }
  ~ScriptedModals() { SetModalRunner(nullptr); }
  Script script;
  QStringList opened;  // class names, in order
};

using test_support::RecordingShell;

// Runs the GUI thread's events until `done` holds or the time is up. Waits for a worker or the
// devserver, never for one of the program's fixed times.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 30000) {
  QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}


// A program folder with the text library; the devserver when `withServer`.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::UseTestLanguage(program.Path());
    QDir().mkpath(program.File("Update"));
  }

  void StartServer() {
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    ASSERT_TRUE(server.ConfigureProgramFolder(program.Path()));
  }

  // SOAP actions the service received, oldest first.
  QStringList ServiceOperations() { return server.ServiceOperations(); }

  test_support::TempProgramFolder program;
  test_support::DevserverProcess server;
  RecordingBoxes boxes;
  ScriptedModals modals;
};

// A simulated card of the tool with this serial (the desktop tests list it in cards.cfg): the
// device file, the Scan layout, one package.
inline QString ToolCard(const QString& serial = QStringLiteral("TVN100000001")) {
  return "device " + serial + "\nsystem V2.10\nfile Scan\\Language\\EN.cfg\n" +
         "make Make\\BMW V18.05 EN\n";
}
using test_support::TempCard;

}  // namespace desktop_test
