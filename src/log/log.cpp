/*
 * Formats diagnostic lines and appends each one to a dated file per log kind, doing nothing while
 * logging is switched off in the settings. Each line is also echoed to standard output before the
 * file write, and both happen under one lock.
 */
#include "log/log.h"

#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_log.h"
#include "text/language.h"

namespace {

constexpr int kMaxLineLength = 2043;
constexpr long kMaxFileSize = 1048576;

// One line at a time, from format to file, so lines of several threads never mix.
std::mutex g_logMutex;

const char* Prefix(int kind) {
  switch (kind) {
    case LOG_NORMAL: return "Log_Normal_";
    case LOG_DOWNLOAD: return "Log_Download_";
    case LOG_UNZIP: return "Log_Unzip_";
    case LOG_CONTROL: return "Log_Control_";
    default: return "Log_";
  }
}

int WriteLine(int kind, const char* line) {
  std::lock_guard lock(g_logMutex);
  std::fputs(line, stdout);
  std::fflush(stdout);

  const QString native = platform::NativePath(QString::fromStdString(LogFileName(kind)));
  if (native.isEmpty()) return 0;
  const QByteArray path = QFile::encodeName(native);
  FILE* file = std::fopen(path.constData(), "ab");
  if (!file) return 0;
  std::fseek(file, 0, SEEK_END);
  // A file already past 1 MiB is reopened for writing, which empties it, so this line starts a
  // fresh file of the same name.
  if (std::ftell(file) > kMaxFileSize) {
    std::fclose(file);
    file = std::fopen(path.constData(), "wb");
    if (!file) return 0;
  }
  std::string record = "[E]: ";
  record += line;
  std::fwrite(record.data(), 1, record.size(), file);
  return std::fclose(file);
}

}  // namespace

std::string LogFileName(int kind) {
  const QDate today = platform::Clock().Now().date();
  char date[48];
  std::snprintf(date, sizeof date, "%4d-%2d-%2d", today.year(), today.month(), today.day());
  return std::string(Prefix(kind)) + date + ".txt";
}

int WriteLog(int kind, const char* format, ...) {
  if (IsLoggingEnabled() == 0) return 0;
  char line[kMaxLineLength + 3];
  va_list args;
  va_start(args, format);
  // vsnprintf gets room for 2043 characters plus the terminator, so a longer line is cut there
  // before CR LF is added.
  const int n = std::vsnprintf(line, kMaxLineLength + 1, format, args);
  va_end(args);
  // A format error leaves an empty line, which is still written with its CR LF.
  if (n < 0) line[0] = '\0';
  std::string text(line);
  text += "\r\n";
  return WriteLine(kind, text.c_str());
}

int WriteDownloadLog(const QString& text) {
  // The text is passed as the "%s" argument, so percent signs in it are not read as format
  // directives.
  const std::string narrow = NarrowFromWide(text);
  return WriteLog(LOG_DOWNLOAD, "%s", narrow.c_str());
}

void InstallPlatformLogSink() {
  SetPlatformLogSink([](const QString& line) {
    const std::string narrow = NarrowFromWide(line);
    WriteLog(LOG_NORMAL, "%s", narrow.c_str());
  });
}
