#pragma once
// The sign-in window the program opens with: login name and password, "remember me" in
// user.tmp, links to registration and to the forgotten-password dialog. The exchange with the
// service runs on a worker thread, which reports back with message 2664.
#include <QByteArray>
#include <QString>
#include <thread>

#include "ui/skin_dialog.h"

class CSkinEdit;
class ClrButton;
class CLabelEx;
class QCheckBox;

class CLoginDlg : public CSkinDialog {
  Q_OBJECT
 public:
  explicit CLoginDlg(QWidget* parent = nullptr);
  ~CLoginDlg() override;  // waits for a running exchange

  // What a successful sign-in leaves for the main window.
  QByteArray LoginNameUtf8() const { return loginName_; }
  QByteArray PasswordCodePage() const { return password_; }  // the language code page
  // As typed: the code page cannot hold every letter, and the main window sends it again.
  QString Password() const { return passwordText_; }
  QByteArray DisplayNameUtf8() const { return displayName_; }

  // Login button or Enter. Checks the fields, then starts the worker.
  void StartLogin();
  bool IsLoggingIn() const { return worker_.joinable(); }

  CSkinEdit* NameEdit() const { return name_; }          // 1000
  CSkinEdit* PasswordEdit() const { return passwordEdit_; }  // 1001
  QCheckBox* RememberBox() const { return remember_; }   // 1005
  ClrButton* LoginButton() const { return login_; }
  CLabelEx* RegisterLink() const { return register_; }
  CLabelEx* ForgotLink() const { return forgot_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnLoginResult(int msgCode);
  void SetControlsEnabled(bool enabled);
  void OpenRegistration();
  void OpenForgotPassword();
  void RunLogin();  // worker thread

  CSkinEdit* name_ = nullptr;
  CSkinEdit* passwordEdit_ = nullptr;
  QCheckBox* remember_ = nullptr;
  ClrButton* login_ = nullptr;
  CLabelEx* register_ = nullptr;
  CLabelEx* forgot_ = nullptr;

  std::thread worker_;
  // Written by the worker before it posts 2664, read by the dialog after.
  QByteArray loginName_;
  QByteArray password_;
  QString passwordText_;  // as typed; the sign-in digests its UTF-8 bytes
  QByteArray displayName_;
  QString replyMessage_;
  QString replyData_;
};

