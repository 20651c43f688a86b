#pragma once
// The registration form. What was typed (passwords aside) survives closing the window in the
// draft file register.tmp until the address is verified.
#include <QString>
#include <QStringList>

#include "ui/skin_dialog.h"

class CSkinEdit;
class ClrButton;
class CLabelEx;

inline constexpr const char* kRegisterDraftFileName = "register.tmp";

class CRegisterDlg : public CSkinDialog {
  Q_OBJECT
 public:
  // The fields by their control ids.
  enum Field : int {
    kLoginName = 1000,
    kPassword = 1001,
    kPasswordAgain = 1014,
    kFirstName = 1010,
    kMiddleName = 1011,
    kLastName = 1012,
    kEmail = 1013,
    kTelephone = 1015,
    kAddress = 1016,
    kCountry = 1018,
    kState = 1019,
    kCity = 1020,
    kZip = 1021,
  };

  explicit CRegisterDlg(QWidget* parent = nullptr);

  // The login name as typed in the registration the service accepted.
  QString RegisteredLoginName() const { return registeredName_; }

  CSkinEdit* Edit(Field field) const;
  ClrButton* ResetButton() const { return reset_; }
  ClrButton* CancelButton() const { return cancel_; }
  CLabelEx* TermsLink() const { return terms_; }

  void OnRegister();
  void OnReset();
  void OpenTerms();
  void WriteDraft() const;
  void ReadDraft();

 public slots:
  void reject() override;  // Cancel, Escape, the close button: the draft is kept

 private:
  CSkinEdit* AddField(Field field, int maxLength = 0);

  std::map<int, CSkinEdit*> edits_;
  ClrButton* register_ = nullptr;
  ClrButton* reset_ = nullptr;
  ClrButton* cancel_ = nullptr;
  CLabelEx* terms_ = nullptr;
  QString registeredName_;
};
