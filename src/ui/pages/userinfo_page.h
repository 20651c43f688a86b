#pragma once
// The user-information page: the account's details from the service, editable and saved back.
// It fills itself each time it is shown (account name and password from the context), and a
// successful fill rewrites "info4print.tmp" for the print page.
#include <QWidget>

#include <vector>

#include "ui/main_context.h"

class CSkinEdit;
class ClrButton;

class CUserinfoDlg : public QWidget {
  Q_OBJECT
 public:
  CUserinfoDlg(MainContext& context, QWidget* parent);

  // Asks the service for the details and shows them (what showing the page does).
  void Fill();
  // The save button.
  void Save();

  // The fields, by their dialog identifiers (1038 account, 1039 first name, 1040 middle name,
  // 1041 last name, 1043 telephone, 1044 address, 1046 country, 1047 state, 1048 city, 1049
  // zip; kEmailField for the e-mail, which is shown but never sent).
  static constexpr int kEmailField = 1042;
  CSkinEdit* Field(int id) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  MainContext& context_;

 private:
  struct FieldSlot {
    int id;
    CSkinEdit* edit;
    bool required;
  };
  std::vector<FieldSlot> fields_;
  ClrButton* save_ = nullptr;
};
