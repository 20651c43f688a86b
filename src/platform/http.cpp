/*
 * Runs one HTTP or HTTPS GET on a libcurl easy handle inside its own multi handle, driven on the
 * calling thread. Open configures the handle, then pumps the transfer until the header callback
 * sees the blank line closing a final response head. Read pumps again while the body callback
 * copies bytes straight into the caller's buffer, or into a pending queue when no reader waits;
 * pausing the transfer keeps that queue bounded. State is shared by the public methods and both
 * callbacks, and header queries answer only after Open succeeded.
 */
#include "platform/http.h"
#include "platform/url.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// A state forced by tests; -1 means none, so every unsigned value, 0 included, can be forced
// because it fits in long long.
std::atomic<long long> g_stateOverride{-1};

// Body bytes held between two reads. Above this the transfer is paused until the caller has
// taken its block, so memory stays small whatever the line delivers.
constexpr size_t kPendingCap = 4 * HttpRequest::kBlockSize;

// What the program waits for a server before counting an attempt as failed; the Windows
// library it stands in for waits about as long.
constexpr long kConnectTimeoutSeconds = 60;
// Together with CURLOPT_LOW_SPEED_LIMIT of 1 byte per second, a transfer that averages less than
// that for this many seconds is aborted.
constexpr long kStallSeconds = 60;

void GlobalInit() {
  // call_once runs curl_global_init exactly once, however many threads open requests at the same
  // time, and before any handle is made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Spaces and tabs go at the front, and CR and LF also at the back, because header lines arrive
// with their line end; " text/html\r\n" gives "text/html".
std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' ||
                         text[end - 1] == '\r' || text[end - 1] == '\n'))
    --end;
  return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const char* b) {
  // Lengths must match first, so "Content" never matches "Content-Length" as a prefix.
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

bool IsFollowedRedirect(int status) {
  // The statuses after which libcurl follows Location, since FOLLOWLOCATION is on; the heads of
  // those intermediate hops are skipped.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Adds the named CA file to the store libcurl verifies against, so the system's certificates
// stay trusted too.
CURLcode AddCaFile(CURL*, void* sslContext, void* file) {
  // The store is the one libcurl built for this connection, so the file adds to the CA set already
  // loaded; a file that does not load fails the handshake with CURLE_SSL_CACERT_BADFILE.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  const auto* path = static_cast<const std::string*>(file);
  if (store == nullptr || X509_STORE_load_file(store, path->c_str()) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

}  // namespace

unsigned InternetConnectedState() {
  long long forced = g_stateOverride.load();
  if (forced >= 0) return static_cast<unsigned>(forced);
  // kConnectionOffline is never set here; with https_proxy set the result is 0x02 | 0x04 = 0x06.
  unsigned state = 0x02;  // a LAN connection; Linux has no offline mode
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                           "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      state |= kConnectionProxy;
      break;
    }
  }
  return state;
}

void SetInternetConnectedStateForTests(std::optional<unsigned> state) {
  g_stateOverride.store(state ? static_cast<long long>(*state) : -1);
}

// The callbacks get a pointer to this through HEADERDATA and WRITEDATA, so it must stay at one
// address for the transfer's life, which the unique_ptr holding it gives.
struct HttpRequest::State {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  QString url;
  std::string caFile;
  // libcurl writes its detailed message here; it starts zeroed so ErrorText can test the first
  // byte.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  QString error;

  // Set when the final head ended or the first body byte arrived; Open waits for it.
  bool headDone = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  // Set when OnBody refused a chunk; PumpUntil resumes the transfer before its next perform.
  bool paused = false;

  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the latest response head

  // Bytes before pendingStart were already handed out, so taking from the front moves nothing.
  std::vector<char> pending;
  size_t pendingStart = 0;
  char* target = nullptr;  // the caller's buffer while a Read waits for data
  size_t targetRoom = 0;
  size_t targetFilled = 0;

  // The easy handle leaves the multi before either is cleaned up, and the header list goes last
  // because the easy handle refers to it until cleanup.
  ~State() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headerList) curl_slist_free_all(headerList);
  }

  size_t PendingSize() const { return pending.size() - pendingStart; }

  // Returns a pointer into headers, valid until the next status line clears them.
  const std::string* FindHeader(const char* name) const {
    // The last occurrence wins, as for a repeated header line.
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
      if (SameName(it->first, name)) return &it->second;
    return nullptr;
  }

  bool HeadIsFinal() const {
    // 1xx interim heads and a followed redirect such as 302 with Location are followed by another
    // head; a 302 without Location is final.
    if (status < 200) return false;
    return !(IsFollowedRedirect(status) && FindHeader("Location"));
  }

  // Called once per header line, the status line and the blank closing line included, for every
  // hop of a redirect chain. A status line starts a new head and drops the previous headers;
  // "HTTP/1.1 404 Not Found" gives 404 through atoi after the first space. Returning n tells
  // libcurl the line was taken.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<State*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      s->headers.clear();
      s->status = 0;
      const size_t space = line.find(' ');
      if (space != std::string::npos) s->status = std::atoi(line.c_str() + space + 1);
    } else if (line.empty()) {
      if (s->HeadIsFinal()) s->headDone = true;
    } else {
      const size_t colon = line.find(':');
      // Lines without a colon are dropped.
      if (colon != std::string::npos)
        s->headers.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    return n;
  }

  // Feeds the waiting Read's buffer first and queues the rest, copying directly only while the
  // queue is empty so order is kept. With no reader waiting, a chunk that would push a non-empty
  // queue over kPendingCap is refused whole with PAUSE and offered again after resuming: with
  // 262144 as cap and 200000 queued, a 65536-byte chunk pauses. A chunk arriving to an empty queue
  // is always taken.
  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<State*>(user);
    const size_t n = size * count;
    // Body data means the head is over even if no closing blank line was seen.
    s->headDone = true;
    const size_t room = s->target ? s->targetRoom - s->targetFilled : 0;
    const size_t held = s->PendingSize();
    if (room == 0 && held > 0 && held + n > kPendingCap) {
      s->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    size_t used = 0;
    if (room > 0 && held == 0) {
      used = std::min(n, room);
      std::memcpy(s->target + s->targetFilled, data, used);
      s->targetFilled += used;
    }
    if (used < n) {
      // Once all queued bytes were read, the vector is reused from its start instead of growing.
      if (s->pendingStart > 0 && s->pendingStart == s->pending.size()) {
        s->pending.clear();
        s->pendingStart = 0;
      }
      s->pending.insert(s->pending.end(), data + used, data + n);
    }
    return n;
  }

  // Drives the transfer until done() holds or the transfer has ended.
  template <typename Done>
  void PumpUntil(Done done) {
    // Each round resumes a pause, calls perform, collects the DONE message, then waits up to one
    // second for socket activity unless something already ends the round.
    while (!done() && !finished) {
      if (paused) {
        paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);  // may deliver held data at once
        // Resuming may have filled the reader or paused again; re-test without performing.
        if (done() || paused) continue;
      }
      int running = 0;
      CURLMcode code = curl_multi_perform(multi, &running);
      // A multi-level failure ends the transfer as a receive error carrying the multi message.
      if (code != CURLM_OK) {
        finished = true;
        result = CURLE_RECV_ERROR;
        error = QString::fromUtf8(curl_multi_strerror(code));
        break;
      }
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
          finished = true;
          result = message->data.result;
        }
      }
      // No poll when there is already something to act on; otherwise held data would wait up to a
      // second.
      if (done() || finished || paused) continue;
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

HttpRequest::HttpRequest() = default;
HttpRequest::~HttpRequest() = default;

// Every call builds a fresh State, dropping any earlier request. The caller's lines are passed on
// one by one, except Accept-Encoding, which becomes CURLOPT_ACCEPT_ENCODING so libcurl both sends
// it and decodes the body.
bool HttpRequest::Open(const QString& url, const QString& headers, const Options& options) {
  GlobalInit();
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.url = EncodeUrl(url);
  s.easy = curl_easy_init();
  s.multi = curl_multi_init();
  // state_ is already set, so ErrorText reports this message after the false return.
  if (!s.easy || !s.multi) {
    s.error = QStringLiteral("libcurl could not be initialised");
    return false;
  }

  QString acceptEncoding;
  bool hasUserAgent = false;
  for (const QString& rawLine : headers.split(QStringLiteral("\r\n"))) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty()) continue;
    const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name.compare(QLatin1String("Accept-Encoding"), Qt::CaseInsensitive) == 0) {
      acceptEncoding = line.section(QLatin1Char(':'), 1).trimmed();
      continue;  // libcurl sends it itself and then decodes what comes back
    }
    if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0) hasUserAgent = true;
    s.headerList = curl_slist_append(s.headerList, line.toUtf8().constData());
  }
  if (options.noCache) s.headerList = curl_slist_append(s.headerList, "Pragma: no-cache");
  // The empty "Accept-Encoding:" line removes the header libcurl would add, while "" still turns
  // on decoding of every encoding it supports.
  if (acceptEncoding.isEmpty()) {
    // Not asked for, but decoded all the same should a server apply one anyway.
    s.headerList = curl_slist_append(s.headerList, "Accept-Encoding:");
    curl_easy_setopt(s.easy, CURLOPT_ACCEPT_ENCODING, "");
  } else {
    curl_easy_setopt(s.easy, CURLOPT_ACCEPT_ENCODING, acceptEncoding.toUtf8().constData());
  }
  if (!hasUserAgent && !options.userAgent.isEmpty())
    curl_easy_setopt(s.easy, CURLOPT_USERAGENT, options.userAgent.toUtf8().constData());

  // libcurl copies string options, so the temporary UTF-8 buffers may die after each call.
  curl_easy_setopt(s.easy, CURLOPT_URL, s.url.toUtf8().constData());
  // The header list is not copied by libcurl, which is why State keeps it until its destructor.
  curl_easy_setopt(s.easy, CURLOPT_HTTPHEADER, s.headerList);
  // Only http and https, for redirect targets as well, with at most ten hops.
  curl_easy_setopt(s.easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(s.easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(s.easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(s.easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(s.easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(s.easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(s.easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(s.easy, CURLOPT_BUFFERSIZE, static_cast<long>(kBlockSize));
  // No signals for time-outs, as needed when libcurl runs in a multithreaded program.
  curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(s.easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(s.easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.isEmpty()) {
    // The callback gets a pointer to this string, so it lives in State for the whole transfer.
    s.caFile = QFile::encodeName(options.caFile).toStdString();
    curl_easy_setopt(s.easy, CURLOPT_SSL_CTX_FUNCTION, &AddCaFile);
    curl_easy_setopt(s.easy, CURLOPT_SSL_CTX_DATA, &s.caFile);
  }
  curl_easy_setopt(s.easy, CURLOPT_ERRORBUFFER, s.errorBuffer);
  curl_easy_setopt(s.easy, CURLOPT_HEADERFUNCTION, &State::OnHeader);
  curl_easy_setopt(s.easy, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &State::OnBody);
  curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s);
  curl_multi_add_handle(s.multi, s.easy);

  s.PumpUntil([&s] { return s.headDone; });
  // A transfer that ended successfully after a head with status 200 or more counts as opened even
  // if the callbacks never set headDone.
  if (!s.headDone && s.finished && s.result == CURLE_OK && s.status >= 200) s.headDone = true;
  if (!s.headDone) {
    if (s.error.isEmpty()) s.error = ErrorText();
    return false;
  }
  return true;
}

// state_ alone is not enough, because a failed Open keeps it for ErrorText.
bool HttpRequest::IsOpen() const { return state_ && state_->headDone; }

int HttpRequest::Status() const { return IsOpen() ? state_->status : 0; }

std::optional<qint64> HttpRequest::ContentLength() const {
  if (!IsOpen()) return std::nullopt;
  const std::string* value = state_->FindHeader("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  qint64 length = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    // (max - 9) / 10 guarantees that length * 10 + 9 still fits; "12a", "-1" or "" give nullopt.
    if (length > (std::numeric_limits<qint64>::max() - 9) / 10) return std::nullopt;
    length = length * 10 + (c - '0');
  }
  return length;
}

bool HttpRequest::ContentEncoded() const {
  if (!IsOpen()) return false;
  const std::string* value = state_->FindHeader("Content-Encoding");
  // "identity" means no encoding and is compared without case.
  return value && !value->empty() && !SameName(*value, "identity");
}

std::optional<qint64> HttpRequest::RangeStart() const {
  if (!IsOpen() || state_->status != 206) return std::nullopt;
  const std::string* value = state_->FindHeader("Content-Range");
  if (!value) return std::nullopt;
  const QString text = QString::fromLatin1(value->c_str()).trimmed();
  if (!text.startsWith(QLatin1String("bytes "), Qt::CaseInsensitive)) return std::nullopt;
  bool ok = false;
  const qint64 first = text.mid(6).section(QLatin1Char('-'), 0, 0).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return first;
}

QString HttpRequest::Header(const QString& name) const {
  if (!IsOpen()) return {};
  // Names are matched as Latin-1 bytes without case.
  const std::string* value = state_->FindHeader(name.toLatin1().constData());
  return value ? QString::fromLatin1(value->c_str()) : QString();
}

QString HttpRequest::FileNameFromUrl(const QString& url) {
  // The last segment as sent, then decoded: an encoded separator must not pick a new segment.
  const QString path = QUrl(EncodeUrl(url)).path(QUrl::FullyEncoded);
  const QString name =
      QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
  // A segment decoding to "a/b", "..", or holding a NUL is rejected.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QChar(0)))
    return {};
  return name;
}

QString HttpRequest::RemoteFileName() const {
  // Uses the requested address, not the one redirects ended at.
  return state_ ? FileNameFromUrl(state_->url) : QString();
}

// Serves queued bytes first; if the buffer is still short and the transfer runs, lends it to
// OnBody and pumps until it is full or the transfer ends. With 100 bytes queued and size 65536,
// 100 are copied and OnBody fills from offset 100.
qint64 HttpRequest::Read(char* buffer, qint64 size) {
  if (!IsOpen() || size <= 0) return -1;
  State& s = *state_;
  const size_t wanted = static_cast<size_t>(size);
  size_t filled = std::min(wanted, s.PendingSize());
  if (filled > 0) {
    std::memcpy(buffer, s.pending.data() + s.pendingStart, filled);
    s.pendingStart += filled;
    if (s.pendingStart == s.pending.size()) {
      s.pending.clear();
      s.pendingStart = 0;
    }
  }
  if (filled < wanted && !s.finished) {
    s.target = buffer;
    s.targetRoom = wanted;
    s.targetFilled = filled;
    s.PumpUntil([&s] { return s.targetFilled == s.targetRoom; });
    filled = s.targetFilled;
    // OnBody must not touch the caller's buffer after Read returns.
    s.target = nullptr;
    s.targetRoom = s.targetFilled = 0;
  }
  // Bytes already received are returned even when the transfer then failed; the failure shows on
  // the next call as -1.
  if (filled > 0) return static_cast<qint64>(filled);
  return s.finished && s.result == CURLE_OK ? 0 : -1;
}

qint64 HttpRequest::RawBytesReceived() const {
  if (!state_ || !state_->easy) return 0;
  curl_off_t bytes = 0;
  curl_easy_getinfo(state_->easy, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
  return static_cast<qint64>(bytes);
}

// Preference: a message stored by Open or PumpUntil, then libcurl's detailed buffer, then the
// generic text of the result code.
QString HttpRequest::ErrorText() const {
  if (!state_) return QStringLiteral("no request");
  if (!state_->error.isEmpty()) return state_->error;
  if (state_->errorBuffer[0]) return QString::fromUtf8(state_->errorBuffer);
  if (state_->finished && state_->result != CURLE_OK)
    return QString::fromUtf8(curl_easy_strerror(state_->result));
  return {};
}

// After Close, IsOpen is false and ErrorText reports no request.
void HttpRequest::Close() { state_.reset(); }

}  // namespace platform
