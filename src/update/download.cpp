#include "update/download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "config/config.h"
#include "log/log.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "update/archive_sizes.h"
#include "update/internet.h"
#include "update/run_flags.h"
#include "update/transfer_speed.h"
#include "update/update_list.h"

namespace {

constexpr int kAttempts = 10;
constexpr std::chrono::milliseconds kAttemptWait{1000};
// ERROR_HTTP_HEADER_NOT_FOUND, the number the Windows HTTP library gives for a missing header;
// kept so download logs read as they did on Windows.
constexpr int kErrorHttpHeaderNotFound = 12150;
// Recorded for an archive whose compressed transfer has not finished yet.
constexpr qint64 kUnfinished = -1;

std::mutex g_fetchedMutex;
QStringList g_fetched;

void LogNoAnswer(int status) {
  WriteDownloadLog(QStringLiteral("1 错误，服务器未回应！") + QString::number(status));
}

// Every request of a download trusts the CA file named for the service, as the service does.
platform::HttpRequest::Options TransferOptions() {
  platform::HttpRequest::Options options;
  options.caFile = ReadServiceCaFile();
  return options;
}

bool OpenWithRetries(platform::HttpRequest& http, const QString& address) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (http.Open(address, PlainRequestHeaders(), TransferOptions())) return true;
    platform::Clock().Sleep(kAttemptWait);
  }
  return false;
}

// The archive's full size from a 200 answer; ten queries, each failure logged.
std::optional<qint64> QueryFullSize(const platform::HttpRequest& http) {
  for (int query = 0; query < kAttempts; ++query) {
    const int status = http.Status();
    if (status != 200) {
      LogNoAnswer(status);
      continue;
    }
    if (const std::optional<qint64> length = http.ContentLength()) return length;
    WriteDownloadLog(QStringLiteral("pHttpFile->QueryInfo error!") +
                     QStringLiteral("error code：%1").arg(kErrorHttpHeaderNotFound));
  }
  return std::nullopt;
}

// One archive: from the first answer (already open, status 200 with a size) to a complete
// local file. Returns 0 or a DownloadResult failure code.
class ArchiveTransfer {
 public:
  ArchiveTransfer(IUpdateList& list, int row, const QString& address, const QString& localPath,
                  platform::HttpRequest& http, qint64 fullSize, std::vector<char>& block)
      : list_(list),
        row_(row),
        address_(address),
        localPath_(localPath),
        native_(platform::NativePath(localPath)),
        http_(http),
        fullSize_(fullSize),
        encoded_(http.ContentEncoded()),
        block_(block),
        file_(native_) {}

  int Run() {
    int quietEndings = 0;  // attempts in a row that ended short without adding a byte
    for (;;) {
      bool complete = false;
      if (const int failed = PrepareAttempt(complete)) return Abandon(failed);
      if (complete) return Abandon(kDownloadDone);
      // A compressed answer's length is not the file's size: until the file is whole, nothing
      // that could match it is on record.
      RecordArchiveSize(localPath_, encoded_ ? kUnfinished : fullSize_);

      const Ending ending = ReadBody();
      const qint64 added = attemptBytes_;
      file_.close();
      http_.Close();
      switch (ending) {
        case Ending::kStopped: return kDownloadStopped;
        case Ending::kCardRemoved: return kDownloadCardRemoved;
        case Ending::kWriteFailed: return kDownloadFileError;
        case Ending::kSlow: continue;  // reconnect and resume, without limit
        case Ending::kEnded:
          // An encoded body is checked by the transfer against its length as sent; what is
          // recorded is the size that reached the file, which the next run compares.
          if (encoded_) {
            RecordArchiveSize(localPath_, present_);
            return kDownloadDone;
          }
          if (present_ == fullSize_) return kDownloadDone;
          [[fallthrough]];
        case Ending::kBroken:
          break;
      }
      // Short of the announced size: never handed over; resumed like any failed attempt.
      WriteDownloadLog(QStringLiteral("%1: transfer ended at %2 of %3 bytes (%4)")
                           .arg(localPath_)
                           .arg(present_)
                           .arg(fullSize_)
                           .arg(lastError_));
      if (StopRequested.load() == 1) return kDownloadStopped;
      if (CardRemoved.load() != 0) return kDownloadCardRemoved;
      quietEndings = (added > 0 && !encoded_) ? 0 : quietEndings + 1;
      if (quietEndings >= kAttempts) return kDownloadUnreachable;
      platform::Clock().Sleep(kAttemptWait);
    }
  }

 private:
  enum class Ending { kEnded, kBroken, kSlow, kStopped, kCardRemoved, kWriteFailed };

  int Abandon(int result) {
    if (file_.isOpen()) file_.close();
    http_.Close();
    return result;
  }

  // Opens the local file and a request whose body continues it. complete: the file already
  // holds the whole archive (left by an earlier run).
  int PrepareAttempt(bool& complete) {
    const bool exists = QFileInfo::exists(native_);
    bool resuming = false;
    if (exists && encoded_) {
      // Compressed again: the announced length says nothing about the file on disk.
      const std::optional<qint64> recorded = RecordedArchiveSize(localPath_);
      if (recorded && *recorded >= 0 && QFileInfo(native_).size() == *recorded) {
        complete = true;
        return 0;
      }
    }
    if (exists && !encoded_ && RecordedArchiveSize(localPath_) == fullSize_) {
      if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return kDownloadFileError;
      present_ = file_.size();
      if (present_ == fullSize_) {
        complete = true;
        return 0;
      }
      resuming = present_ < fullSize_;
      if (!resuming) file_.close();  // longer than the archive: not this archive's bytes
    }
    if (!resuming) {
      if (exists) QFile::remove(native_);
      if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return kDownloadFileError;
      present_ = 0;
    }
    if (resuming) {
      http_.Close();
      return OpenResuming();
    }
    return http_.IsOpen() ? 0 : OpenWhole();
  }

  int OpenResuming() {
    return OpenWithAttempts(ResumeRequestHeaders(present_), [this](int status) -> std::optional<int> {
      if (status == 206 && !http_.ContentEncoded() && http_.RangeStart() == present_) return 0;
      if (status != 200) return std::nullopt;
      // The range was ignored: the body is the whole file, so the file starts over.
      if (!file_.resize(0)) return kDownloadFileError;
      present_ = 0;
      TakeAnnouncement();
      return 0;
    });
  }

  int OpenWhole() {
    return OpenWithAttempts(PlainRequestHeaders(), [this](int status) -> std::optional<int> {
      if (status != 200) return std::nullopt;
      TakeAnnouncement();
      return 0;
    });
  }

  // Opens the address up to kAttempts times; `answered` takes an answer's status and gives the
  // result, or nothing for an answer that is logged and tried again after the wait.
  template <typename Judge>
  int OpenWithAttempts(const QString& headers, Judge answered) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (http_.Open(address_, headers, TransferOptions())) {
        const int status = http_.Status();
        if (const std::optional<int> result = answered(status)) return *result;
        LogNoAnswer(status);
        http_.Close();
      }
      platform::Clock().Sleep(kAttemptWait);
    }
    return kDownloadUnreachable;
  }

  // A whole-file answer may announce a new size (the server's file changed meanwhile).
  void TakeAnnouncement() {
    if (const std::optional<qint64> length = http_.ContentLength()) fullSize_ = *length;
    encoded_ = http_.ContentEncoded();
  }

  Ending ReadBody() {
    attemptBytes_ = 0;
    TransferMeter meter;
    meter.Start();
    for (;;) {
      const qint64 n = http_.Read(block_.data(), static_cast<qint64>(block_.size()));
      if (n == 0) return Ending::kEnded;
      if (n < 0) {
        lastError_ = http_.ErrorText();
        return Ending::kBroken;
      }
      if (StopRequested.load() == 1) return Ending::kStopped;
      if (CardRemoved.load() != 0) return Ending::kCardRemoved;
      if (file_.write(block_.data(), n) != n) {
        WriteDownloadLog(QStringLiteral("%1: %2").arg(localPath_, file_.errorString()));
        return Ending::kWriteFailed;
      }
      present_ += n;
      attemptBytes_ += n;
      const double done = encoded_ ? static_cast<double>(http_.RawBytesReceived())
                                   : static_cast<double>(present_);
      const double fraction = fullSize_ > 0 ? done / static_cast<double>(fullSize_) : 1.0;
      const double speed = meter.AddBlock(attemptBytes_);
      list_.TransferProgress(row_, present_, fullSize_, speed, fraction);
      if (meter.TooSlow()) return Ending::kSlow;
    }
  }

  IUpdateList& list_;
  const int row_;
  const QString address_;
  const QString localPath_;
  const QString native_;
  platform::HttpRequest& http_;
  qint64 fullSize_;
  bool encoded_;
  std::vector<char>& block_;
  QFile file_;
  qint64 present_ = 0;
  qint64 attemptBytes_ = 0;
  QString lastError_;
};

}  // namespace

QString ResumeRequestHeaders(qint64 bytesPresent) {
  // Written in full: a 32-bit field would turn offsets past 2 GiB negative.
  return PlainRequestHeaders() + QStringLiteral("Range: bytes=%1-\r\n").arg(bytesPresent);
}

QString ArchiveBaseName(const QString& archiveName) {
  QString name = archiveName.left(qMax<qsizetype>(0, archiveName.size() - 4));
  QString language;
  const qsizetype last = name.lastIndexOf(QLatin1Char('_'));
  if (last >= 0 && name.size() - last - 1 == 2) {
    language = name.mid(last + 1);
    name.truncate(last);
  }
  for (int cut = 0; cut < 2; ++cut) {
    const qsizetype at = name.lastIndexOf(QLatin1Char('_'));
    if (at >= 0) name.truncate(at);
  }
  return name + language;
}

void ClearFetchedList() {
  std::lock_guard lock(g_fetchedMutex);
  g_fetched.clear();
}

void AddToFetchedList(const QString& entry) {
  std::lock_guard lock(g_fetchedMutex);
  g_fetched.append(entry);
}

bool AlreadyFetched(const QString& cardFolder, const QString& address) {
  const QString name = platform::HttpRequest::FileNameFromUrl(address);
  if (name.isEmpty()) return false;
  const QString base = ArchiveBaseName(name).toUpper();
  // Entries are the card folder followed by "Update\<name>".
  const QString prefix = (cardFolder + QStringLiteral("Update\\")).toUpper();
  std::lock_guard lock(g_fetchedMutex);
  for (const QString& entry : g_fetched) {
    const QString upper = entry.toUpper();
    if (!upper.startsWith(prefix)) continue;
    const QString fetchedName = upper.mid(prefix.size());
    if (!fetchedName.contains(QLatin1Char('\\')) && ArchiveBaseName(fetchedName) == base)
      return true;
  }
  return false;
}

int DownloadPackage(IUpdateList& list, int row, const QStringList& addresses,
                    const QString& cardFolder, QStringList& localFiles) {
  list.ArchiveSizesCleared(row);
  bool fetched = false;
  std::vector<char> block(platform::HttpRequest::kBlockSize);  // the one buffer of the call
  for (const QString& address : addresses) {
    QDir().mkpath(platform::NativePath(QStringLiteral("Update")));
    platform::HttpRequest http;
    if (!OpenWithRetries(http, address)) return kDownloadUnreachable;
    const std::optional<qint64> fullSize = QueryFullSize(http);
    if (!fullSize) return kDownloadUnreachable;
    list.ArchiveSizeAnnounced(row, *fullSize);

    if (AlreadyFetched(cardFolder, address)) continue;
    fetched = true;
    const QString name = http.RemoteFileName();
    if (name.isEmpty()) {
      WriteDownloadLog(QStringLiteral("%1: no usable file name").arg(address));
      return kDownloadFileError;
    }
    const QString localPath = QStringLiteral("Update\\") + name;
    localFiles.append(localPath);

    ArchiveTransfer transfer(list, row, address, localPath, http, *fullSize, block);
    if (const int result = transfer.Run()) return result;
  }
  return fetched ? kDownloadDone : kDownloadAllFetched;
}
