#pragma once
// The desktop client's life: one instance per program folder, the program folder as the
// current directory, language, fonts, mirror and the Update folder, the self-update check,
// then the login dialog and, after a successful sign-in, the main window. Closing the main
// window ends the program.
#include <QByteArray>
#include <QString>

#include "startup/program_setup.h"
#include "ui/message_box_qt.h"

class CDovalinkDlg;

class CDovalinkApp {
 public:
  // The program folder: TORVANE_HOME when set (tests, the demo), else the program file's.
  static constexpr const char* kHomeVariable = "TORVANE_HOME";

  CDovalinkApp();
  ~CDovalinkApp();

  // The start-up sequence. Returns false in every case: there is no loop of its own; the
  // modal dialogs have run by the time it returns.
  bool InitInstance();
  // Shutdown; its result is the process exit code (2 when the program folder was missing).
  int ExitInstance();
  void RunLoginThenMain();


 private:
  ProgramSession session_;
  QtMessageBox messageBoxes_;
  CDovalinkDlg* mainWindow_ = nullptr;
  bool folderMissing_ = false;
};
