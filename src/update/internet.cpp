/*
 * Downloads one file over HTTP. Run opens the request with the plain headers, asks for the
 * announced length, and takes the local file name from the request. It then waits two seconds,
 * deletes any earlier copy, and receives the body into the file. A too-slow transfer sends Run
 * back to a new request, while any other failure ends it. ReceiveToFile drops httpFile_ on every
 * exit, so each round opens its request anew, and Report forwards each status to sink only when
 * one is set.
 */
#include "update/internet.h"

#include <QFile>

#include <vector>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/transfer_speed.h"

namespace {

constexpr int kOpenAttempts = 10;
constexpr std::chrono::milliseconds kAttemptWait{1000};
constexpr std::chrono::milliseconds kRestartWait{2000};

}  // namespace

QString PlainRequestHeaders() {
  return QStringLiteral(
      "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR "
      "1.1.4322)\r\n");
}

QString LinkFileRequestHeaders() { return QStringLiteral("Accept: */*\r\n\r\n"); }

CInternet::CInternet(const QString& address) : url(address) {}

CInternet::~CInternet() = default;

void CInternet::Report(int code, const QString& text) {
  if (sink) sink->OnInternetStatus(code, text);
}

int CInternet::OpenRequest(const QString& headers) {
  platform::HttpRequest::Options options;
  options.caFile = ReadServiceCaFile();
  // Each attempt builds a fresh request. Ten failed attempts with a one-second wait after each
  // give up after about ten seconds plus the open times.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    httpFile_ = std::make_unique<platform::HttpRequest>();
    // An error page is no installer: only a 200 answer opens the request.
    if (httpFile_->Open(url, headers, options) && httpFile_->Status() == 200) return 0;
    httpFile_.reset();
    platform::Clock().Sleep(kAttemptWait);
  }
  return 2;
}

int CInternet::QuerySize() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // Without an open request every attempt only waits, so the call returns 2 after ten seconds.
    if (httpFile_) {
      if (const std::optional<qint64> length = httpFile_->ContentLength()) {
        totalSize = static_cast<quint64>(*length);
        return 0;
      }
    }
    platform::Clock().Sleep(kAttemptWait);
  }
  return 2;
}

int CInternet::ReceiveToFile(const QString& localPath) {
  if (!httpFile_) return kReceiveFailed;
  QFile file(platform::NativePath(localPath));
  // Unbuffered, so each block is handed straight to the file instead of piling up in a Qt buffer.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    httpFile_.reset();
    return kReceiveFailed;
  }
  const bool encoded = httpFile_->ContentEncoded();
  std::vector<char> block(platform::HttpRequest::kBlockSize);
  qint64 received = 0;
  TransferMeter meter;
  meter.Start();
  for (;;) {
    const qint64 n = httpFile_->Read(block.data(), static_cast<qint64>(block.size()));
    // A read of 0 ends the body, and a negative read is a failure.
    if (n == 0) break;
    if (n < 0 || file.write(block.data(), n) != n) {
      file.close();
      httpFile_.reset();
      return kReceiveFailed;
    }
    received += n;
    // The meter gets the running total, not the block size. It returns the speed shown in the
    // progress line.
    const double speed = meter.AddBlock(received);
    Report(kStatusProgress,
           InternetProgressLine(received, static_cast<qint64>(totalSize), speed));
    // Checked after every block. The partial file is left in place, and Run deletes it before the
    // next round.
    if (meter.TooSlow()) {
      file.close();
      httpFile_.reset();
      return kTooSlow;
    }
  }
  file.close();
  httpFile_.reset();
  // A body cut short of its announced length is no complete file (an encoded body is
  // checked by the transfer itself against the length as sent).
  if (!encoded && static_cast<quint64>(received) != totalSize) return kReceiveFailed;
  return kReceived;
}

int CInternet::Run() {
  for (;;) {
    if (OpenRequest(PlainRequestHeaders()) != 0 || QuerySize() != 0) {
      Report(kStatusFailed, Tx(text_keys::kDownloadFailed));
      return 2;
    }
    localPath_ = httpFile_->RemoteFileName();
    // Without a file name there is nowhere to write, so this counts as a failed download.
    if (localPath_.isEmpty()) {
      httpFile_.reset();
      Report(kStatusFailed, Tx(text_keys::kDownloadFailed));
      return 2;
    }
    platform::Clock().Sleep(kRestartWait);
    const QString native = platform::NativePath(localPath_);
    // Removes a file left from an earlier round or run before the new body is written.
    if (QFile::exists(native)) QFile::remove(native);
    const int result = ReceiveToFile(localPath_);
    if (result == kReceiveFailed) {
      Report(kStatusFailed, Tx(text_keys::kDownloadFailed));
      return 2;
    }
    if (result == kReceived) break;
    // Too slow: a new request, and the whole file again.
  }
  Report(kStatusComplete, Tx(text_keys::kUpdateCompleted));
  return 0;
}
