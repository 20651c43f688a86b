#pragma once
// Confirms an account's e-mail address with the code the service mailed to it.
#include <QString>

#include "ui/skin_dialog.h"

class CSkinEdit;
class ClrButton;
class QLabel;

class CSubmitVerificationDlg : public CSkinDialog {
  Q_OBJECT
 public:
  explicit CSubmitVerificationDlg(QWidget* parent = nullptr);

  // Set by the opener before the dialog is shown.
  void SetLoginName(const QString& loginName);
  QString LoginName() const { return loginName_; }

  void OnSubmit();  // the submit button and Enter

  CSkinEdit* CodeEdit() const { return code_; }  // 1040

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString loginName_;
  QLabel* intro_ = nullptr;
  CSkinEdit* code_ = nullptr;
  ClrButton* submit_ = nullptr;
};
