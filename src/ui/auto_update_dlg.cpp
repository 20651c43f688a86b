/*
 * Shows a status line while a worker thread runs the download, and starts the downloaded installer
 * when the download completes. CInternet reports from that thread through OnInternetStatus, which
 * queues each report to the GUI thread. HandleStatus then updates the text and clears busy_ on
 * failure or completion. While busy_ is set, the close button and Escape do nothing, and the
 * destructor joins the thread.
 */
#include "ui/auto_update_dlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "config/config.h"
#include "platform/shell.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"
#include "update/self_update.h"

CAutoUpdateDlg::CAutoUpdateDlg(const QString& address, QWidget* parent)
    : CSkinDialog(parent, QSize(300, 150), false), address_(address), internet_(address) {
  // Makes this dialog the receiver of CInternet's status reports.
  internet_.sink = this;
  SetTitleText(Tx(text_keys::kUpdateButton));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  status_ = new CStaticEx(Tx(text_keys::kStatusDownloading), this);
  status_->setObjectName(QStringLiteral("1133"));
  status_->setFont(UiFont16());
  status_->SetBkColor(QColor(0xEF, 0xEF, 0xEF));
  status_->setWordWrap(true);
  status_->setAlignment(Qt::AlignCenter);
  const QRect client = ClientArea();
  ui::Place(status_, client.adjusted(5, 5, -5, -5));
}

CAutoUpdateDlg::~CAutoUpdateDlg() {
  if (worker_.joinable()) worker_.join();
}

void CAutoUpdateDlg::StartDownload() {
  // A second call, like a second show, does not start another thread.
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { internet_.Run(); });
}

QString CAutoUpdateDlg::StatusText() const { return status_->text(); }

void CAutoUpdateDlg::showEvent(QShowEvent* event) {
  CSkinDialog::showEvent(event);
  StartDownload();
}

void CAutoUpdateDlg::OnInternetStatus(int code, const QString& text) {
  // Queued so that the label and accept() are only touched on the GUI thread; the text is captured
  // by value.
  QMetaObject::invokeMethod(this, [this, code, text] { HandleStatus(code, text); },
                            Qt::QueuedConnection);
}

void CAutoUpdateDlg::HandleStatus(int code, const QString& text) {
  status_->setText(text);
  // After a failure busy_ is false, so the user can close the window, which now shows the failure
  // report.
  if (code == CInternet::kStatusFailed) {
    busy_ = false;
  } else if (code == CInternet::kStatusComplete) {
    busy_ = false;
    const HandOver handOver = StartDownloadedInstaller(internet_.LocalPath());
    if (handOver.result != HandOverResult::Started) {
      // Saying so beats closing as if the update were under way; the client goes on.
      status_->setText(handOver.message);
      return;
    }
    accept();
  }
}

void CAutoUpdateDlg::OnCloseButton() {
  // The download cannot be cut short; the window closes once it has ended.
  if (busy_) return;
  reject();
}

void CAutoUpdateDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && busy_) {
    event->accept();
    return;
  }
  CSkinDialog::keyPressEvent(event);
}
