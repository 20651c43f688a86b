#include "ui/pages/print_page.h"

CPrintDlg::CPrintDlg(MainContext& context, QWidget* parent) : QWidget(parent), context_(context) {}

void CPrintDlg::SetBackups(const BackupList&) {}
