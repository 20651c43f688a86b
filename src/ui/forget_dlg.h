#pragma once
// The forgotten-password window, two steps in one: the login name (the service mails a code),
// then the new password with that code.
#include "ui/skin_dialog.h"

class CSkinEdit;
class ClrButton;
class QLabel;

class CForgetDlg : public CSkinDialog {
  Q_OBJECT
 public:
  explicit CForgetDlg(QWidget* parent = nullptr);

  int Step() const { return step_; }
  void ShowStep(int step);

  void OnSend();     // step 0
  void OnConfirm();  // step 1

  CSkinEdit* NameEdit() const { return name_; }          // 1000
  CSkinEdit* PasswordEdit() const { return password_; }  // 1039
  CSkinEdit* CodeEdit() const { return code_; }          // 1040
  ClrButton* SendButton() const { return send_; }
  ClrButton* ConfirmButton() const { return confirm_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int step_ = 0;
  QWidget* panel_ = nullptr;
  QLabel* note_ = nullptr;
  CSkinEdit* name_ = nullptr;
  CSkinEdit* password_ = nullptr;
  CSkinEdit* code_ = nullptr;
  ClrButton* send_ = nullptr;
  ClrButton* confirm_ = nullptr;
  QWidget* passwordLabel_ = nullptr;
  QWidget* codeLabel_ = nullptr;
};
