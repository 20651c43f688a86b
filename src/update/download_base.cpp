/*
 * Refreshes link.cfg when an update job starts. It builds a no-cache request whose user agent
 * follows the steady clock, opens kestrin.bin under the download folder with a few attempts, takes
 * its announced length and reads that many bytes into one fixed buffer. Only then is link.cfg
 * replaced and the mirror reloaded. Any failure shows the connection message box, and the download
 * folder's address is returned in every case.
 */
#include "update/download_base.h"

#include <QSaveFile>

#include <chrono>
#include <vector>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/internet.h"

namespace {

constexpr int kAttempts = 3;
// Largest link file accepted, in bytes; a longer announced length is refused before reading.
constexpr qint64 kLinkFileBuffer = 81920;

void ShowNoConnection() {
  platform::MessageBoxes().Show(Tx(text_keys::kCheckLoginAndConnection), QStringLiteral("Torvane"),
                                platform::MB_OK | platform::MB_ICONERROR);
}

bool OpenLinkFile(platform::HttpRequest& request, const QString& address,
                  const platform::HttpRequest::Options& options) {
  // Up to three opens with no wait between them; only a 2xx status counts as the link file.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // An error page is not the link file: it would replace a good link.cfg.
    if (request.Open(address, LinkFileRequestHeaders(), options) && request.Status() / 100 == 2)
      return true;
  }
  return false;
}

// Reads exactly length bytes of the body; false when the body ends short or fails.
bool ReadBody(platform::HttpRequest& request, qint64 length, std::vector<char>& buffer) {
  qint64 have = 0;
  while (have < length) {
    // Reads at offset `have`; length was checked against kLinkFileBuffer, so writes stay inside
    // the buffer.
    const qint64 n = request.Read(buffer.data() + have, length - have);
    if (n <= 0) return false;
    have += n;
  }
  return true;
}

}  // namespace

QString RefreshDownloadBase() {
  const QString base = ReadDownloadLink();
  const unsigned state = platform::InternetConnectedState();
  if (state & platform::kConnectionOffline) {
    ShowNoConnection();
    return base;
  }

  platform::HttpRequest::Options options;
  options.noCache = true;
  options.caFile = ReadServiceCaFile();
  options.userAgent = QStringLiteral("Agent%1").arg(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          platform::Clock().Steady().time_since_epoch())
          .count());
  const QString address = base + QStringLiteral("kestrin.bin");

  platform::HttpRequest request;
  if (!OpenLinkFile(request, address, options)) {
    ShowNoConnection();
    return base;
  }
  std::optional<qint64> length;
  // Up to three length queries on the same answer; no length at all is a failure.
  for (int attempt = 0; attempt < kAttempts && !length; ++attempt) length = request.ContentLength();
  // A link file larger than the buffer is refused rather than cut.
  if (!length || *length > kLinkFileBuffer) {
    ShowNoConnection();
    return base;
  }

  std::vector<char> buffer(kLinkFileBuffer);
  bool read = false;
  for (int attempt = 0; attempt < kAttempts && !read; ++attempt) {
    // Later attempts reopen and must announce the length of the first answer, so the buffer bound
    // still holds.
    if (attempt > 0 && (!OpenLinkFile(request, address, options) ||
                        request.ContentLength() != length))
      continue;
    read = ReadBody(request, *length, buffer);
  }
  request.Close();
  if (!read) {
    ShowNoConnection();
    return base;
  }

  // An empty link file is read but not stored.
  if (*length > 0) {
    // Replaced whole or not at all: a half-written link.cfg would lose the mirror.
    QSaveFile file(platform::NativePath(LinkCfgPath()));
    if (file.open(QIODevice::WriteOnly) && file.write(buffer.data(), *length) == *length &&
        file.commit())
      LoadDownloadMirror();
  }
  return base;
}
