#include "ui/pages/update_page.h"

CUpdateDlg::CUpdateDlg(MainContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  // The page places itself below the sub-tab buttons.
  if (parent) setGeometry(2, 180, parent->width() - 4, parent->height() - 200);
}

void CUpdateDlg::SetSerials(const SerialList&) {}

void CUpdateDlg::SetDriveList(const DriveList& drives) {
  ready_ = true;
  if (!drives.isEmpty() && context_.main) context_.main->ReadCard(drives.front());
}

void CUpdateDlg::SetPackages(const PackageList&) {}
