/*
 * Forwards each platform note to the one sink held in an atomic pointer, and drops the note while
 * no sink is set.
 */
#include "platform/platform_log.h"

#include <atomic>

namespace {
std::atomic<PlatformLogSink> g_sink{nullptr};
}  // namespace

void SetPlatformLogSink(PlatformLogSink sink) { g_sink.store(sink); }

void PlatformLog(const QString& line) {
  if (const PlatformLogSink sink = g_sink.load()) sink(line);
}
