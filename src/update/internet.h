#pragma once
// Single-file download over HTTP(S) for the tool's self-update: one CInternet per download,
// reporting to its owner through IInternetUpgrade on the thread that calls Run().
#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class HttpRequest;
}

class IInternetUpgrade {
 public:
  virtual ~IInternetUpgrade() = default;
  // 0: the download failed, the owner stops waiting; 1: progress line; 2: the file is complete.
  virtual void OnInternetStatus(int code, const QString& text) = 0;
};

// The header block sent with every download request, and the one of the link file.
QString PlainRequestHeaders();
QString LinkFileRequestHeaders();

class CInternet {
 public:
  enum Status : int { kStatusFailed = 0, kStatusProgress = 1, kStatusComplete = 2 };
  enum ReceiveResult : int { kReceived = 0, kTooSlow = 1, kReceiveFailed = 3 };

  explicit CInternet(const QString& address = QString());
  ~CInternet();

  QString url;
  quint64 totalSize = 0;
  IInternetUpgrade* sink = nullptr;

  // 0 when the file is complete, 2 when it failed.
  int Run();
  // Ten attempts one second apart; an answer other than 200 counts as a failed attempt.
  int OpenRequest(const QString& headers);
  // The announced length; ten attempts one second apart. 0 or 2.
  int QuerySize();
  // Writes the body to localPath (created anew). 0 complete, 1 too slow, 3 failed.
  int ReceiveToFile(const QString& localPath);

  // Where Run() put the file: the address's file name in the current folder.
  QString LocalPath() const { return localPath_; }

 private:
  void Report(int code, const QString& text);

  std::unique_ptr<platform::HttpRequest> httpFile_;
  QString localPath_;
};
