#include "ui/pages/installed_page.h"

CInstalledDlg::CInstalledDlg(MainContext& context, QWidget* parent) : QWidget(parent), context_(context) {}

void CInstalledDlg::SetPackages(const PackageList&) {}
void CInstalledDlg::AddInstalledPackage(const QString&, const QString&) {}
void CInstalledDlg::RemoveInstalledPackage(const QString&, const QString&) {}
