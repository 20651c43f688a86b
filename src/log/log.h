#pragma once
// Diagnostic log: one daily file per kind in the program folder, on only when
// Dovalink.cfg [LogFile] CurrentSet is non-zero.
#include <QString>
#include <string>

enum LogKind : int { LOG_NORMAL = 0, LOG_DOWNLOAD = 1, LOG_UNZIP = 2, LOG_CONTROL = 3 };

int WriteLog(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
int WriteDownloadLog(const QString& text);  // written literally, kind 1
std::string LogFileName(int kind);          // e.g. "Log_Download_2026-12- 6.txt"

// Sends the platform layer's notes (it cannot reach the log itself) to the normal log.
void InstallPlatformLogSink();
