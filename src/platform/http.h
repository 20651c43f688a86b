#pragma once
// HTTP and HTTPS GET on libcurl, read by the caller block by block: Open() sends the request
// and waits for the response head, then status, length and the remote file name are known,
// and Read() hands over the body (decoded when the server applied a content encoding).
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace platform {

// The connection state as the Windows connection query reports it.
constexpr unsigned kConnectionProxy = 0x04;    // a proxy is configured
constexpr unsigned kConnectionOffline = 0x20;  // the system is in offline mode

// Linux has no offline mode; a proxy is reported when one of the proxy variables is set.
unsigned InternetConnectedState();
// Tests put a state in place of the system's; nullopt restores it.
void SetInternetConnectedStateForTests(std::optional<unsigned> state);

class HttpRequest {
 public:
  static constexpr qint64 kBlockSize = 65536;

  struct Options {
    QString userAgent;     // sent when the header block has no User-Agent line
    bool noCache = false;  // adds "Pragma: no-cache"
    // PEM certificates trusted for https beside the system's store (a private service's CA).
    // Certificate and host name are always verified.
    QString caFile;
  };

  HttpRequest();
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // headers: "Name: value\r\n" lines sent with the request (an Accept-Encoding line is
  // honoured and the body decoded). Redirects are followed. False when no response head
  // arrived (refused, name unknown, TLS failure, time-out); ErrorText() says why.
  bool Open(const QString& url, const QString& headers, const Options& options);
  bool Open(const QString& url, const QString& headers) { return Open(url, headers, Options{}); }
  bool IsOpen() const;

  int Status() const;  // of the final response; 0 before Open succeeded
  // Content-Length of the body as sent (before decoding); nullopt when the server gave none.
  std::optional<qint64> ContentLength() const;
  bool ContentEncoded() const;  // the server applied a content encoding (gzip, deflate, ...)
  // First byte position of a 206 answer ("Content-Range: bytes FIRST-LAST/TOTAL").
  std::optional<qint64> RangeStart() const;
  QString Header(const QString& name) const;  // value of a response header, empty when absent

  // Last component of the address's path, percent-decoded. Empty when it is not a plain file
  // name (empty, ".", "..", or holding a separator), so callers never write outside their folder.
  QString RemoteFileName() const;
  static QString FileNameFromUrl(const QString& url);

  // Fills buffer with up to size bytes of the body, fewer only at its end. 0: the body ended
  // and arrived whole; -1: the transfer failed or ended short of the announced length.
  qint64 Read(char* buffer, qint64 size);
  qint64 RawBytesReceived() const;  // body bytes as sent (before decoding), for progress

  QString ErrorText() const;
  void Close();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform
