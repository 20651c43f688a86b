#pragma once
// The small window that downloads the installer of a newer client and starts it. Opened by
// the start-up check before the login; the program ends when it closes.
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/skin_dialog.h"
#include "update/internet.h"

class CStaticEx;

class CAutoUpdateDlg : public CSkinDialog, public IInternetUpgrade {
  Q_OBJECT
 public:
  explicit CAutoUpdateDlg(const QString& address, QWidget* parent = nullptr);
  ~CAutoUpdateDlg() override;  // waits for the download thread

  // Starts the download thread; opening the window does it once.
  void StartDownload();
  bool IsBusy() const { return busy_.load(); }
  QString StatusText() const;
  CStaticEx* Status() const { return status_; }  // 1133

  // From the download thread; handed on to the GUI thread.
  void OnInternetStatus(int code, const QString& text) override;

 protected:
  void OnCloseButton() override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void HandleStatus(int code, const QString& text);

  QString address_;
  CInternet internet_;
  CStaticEx* status_ = nullptr;
  std::atomic<bool> busy_{true};
  std::thread worker_;
};
