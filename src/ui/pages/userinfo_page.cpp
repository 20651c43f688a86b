#include "ui/pages/userinfo_page.h"

CUserinfoDlg::CUserinfoDlg(MainContext& context, QWidget* parent) : QWidget(parent), context_(context) {}

