#pragma once
// The user-information page: the account's details from the service, editable and saved back.
// It fills itself each time it is shown (account name and password from the context).
#include <QWidget>

#include "ui/main_context.h"

class CUserinfoDlg : public QWidget {
  Q_OBJECT
 public:
  CUserinfoDlg(MainContext& context, QWidget* parent);

 protected:
  MainContext& context_;
};
