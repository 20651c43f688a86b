#include "app/dovalink_app.h"

#include <QApplication>

#include <cstdio>

#include "text/language.h"
#include "ui/auto_update_dlg.h"
#include "ui/controls/skin.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"
#include "ui/login_dlg.h"
#include "ui/main_window.h"
#include "ui/modal.h"
#include "update/self_update.h"

CDovalinkApp::CDovalinkApp() = default;

CDovalinkApp::~CDovalinkApp() { platform::SetMessageBoxes(nullptr); }

bool CDovalinkApp::InitInstance() {
  // The single-instance lock comes first: a second instance leaves every file alone.
  StartupOptions options;
  options.home = qEnvironmentVariable(kHomeVariable);
  switch (session_.Start(options)) {
    case StartupResult::AlreadyRunning: return false;
    case StartupResult::FolderMissing:
      std::fprintf(stderr, "torvane: %s\n", qUtf8Printable(ProgramFolderMissingText(options.home)));
      folderMissing_ = true;
      return false;
    case StartupResult::Ready: break;
  }

  // The session has made the program folder the current directory, read the language and
  // the mirror and made the Update folder; the windows need the look and the fonts.
  skin::ApplyApplicationLook();
  CreateUiFonts(Language());
  ui::ApplyLanguageDirection(Language());
  platform::SetMessageBoxes(&messageBoxes_);

  // torvane-updater could not swap the version it was given: the old one runs, and says so.
  const QString failedUpdate = TakeClientUpdateFailure();
  if (!failedUpdate.isEmpty()) {
    platform::MessageBoxes().Show(failedUpdate, SelfUpdateToolName(),
                                  platform::MB_OK | platform::MB_ICONWARNING);
  }

  const bool selfUpdateStarted = CheckForSelfUpdate([](const QString& address) {
    CAutoUpdateDlg download(address);
    return RunModal(download) == QDialog::Accepted;
  });
  if (!selfUpdateStarted) RunLoginThenMain();
  return false;
}

void CDovalinkApp::RunLoginThenMain() {
  CLoginDlg login;
  if (RunModal(login) != QDialog::Accepted) return;
  CDovalinkDlg main;
  mainWindow_ = &main;
  main.SetSignIn(login.DisplayNameUtf8(), login.Password(), login.LoginNameUtf8());
  RunModal(main);
  mainWindow_ = nullptr;
}

int CDovalinkApp::ExitInstance() {
  platform::SetMessageBoxes(nullptr);
  session_.Shutdown();
  return folderMissing_ ? 2 : 1;
}
