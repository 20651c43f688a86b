#pragma once
// Notes of the platform layer for the diagnostic log. The log lives above this layer: start-up
// installs it as the sink; without a sink the notes are dropped.
#include <QString>

using PlatformLogSink = void (*)(const QString& line);

void SetPlatformLogSink(PlatformLogSink sink);
void PlatformLog(const QString& line);  // one line, without its line end
