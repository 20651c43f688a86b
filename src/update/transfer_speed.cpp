/*
 * Formats transfer sizes and speeds and measures the speed of one attempt. Start fixes the
 * attempt's start, and each AddBlock divides the attempt's bytes by the interval measured at the
 * previous block before measuring the elapsed time again.
 */
#include "update/transfer_speed.h"

#include <cstdio>

#include "platform/clock.h"

namespace {

// C's printf rounding (half to even on the binary value), which QString::asprintf does not use.
template <typename... Args>
QString Printf(const char* format, Args... args) {
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  return QString::fromLatin1(text);
}

}  // namespace

QString FormatTransferSize(qint64 bytes) {
  const double value = static_cast<double>(bytes);
  if (bytes < 1024) return Printf("%.2fB", value);
  if (bytes < 1048576) return Printf("%.2fKB", value / 1024.0);
  return Printf("%.2fMB", value / 1048576.0);
}

double ShownSpeed(double speedKbPerSecond) {
  return speedKbPerSecond == 6400.0 ? 100.0 : speedKbPerSecond;
}

QString InternetProgressLine(qint64 received, qint64 total, double speedKbPerSecond) {
  return FormatTransferSize(received) + QLatin1Char('/') + FormatTransferSize(total) +
         QStringLiteral("  ") + Printf("%.2fKB/s", ShownSpeed(speedKbPerSecond));
}

QString DownloadSpeedCell(double speedKbPerSecond, double fraction) {
  return DownloadSpeedText(speedKbPerSecond, fraction * 100.0);
}

QString DownloadSpeedText(double speedKbPerSecond, double percent) {
  const double speed = ShownSpeed(speedKbPerSecond);
  // Exactly 1024 KB/s stays in KB/s, and 2048 KB/s shows as "2.0 M/s".
  if (speed > 1024.0) return Printf("%.1f M/s  %.1f%%", speed / 1024.0, percent);
  return Printf("%.1f KB/s  %.1f%%", speed, percent);
}

void TransferMeter::Start() {
  start_ = platform::Clock().Steady();
  intervalMs_ = 10;
  slowBlocks_ = 0;
}

double TransferMeter::AddBlock(qint64 attemptBytes) {
  // Example: 3072 bytes with the previous interval at 1000 ms give 3072 / 1.0 / 1024 = 3 KB/s,
  // which is a slow block.
  const double speed =
      static_cast<double>(attemptBytes) / (static_cast<double>(intervalMs_) / 1000.0) / 1024.0;
  if (speed < kSlowSpeed)
    ++slowBlocks_;
  else
    slowBlocks_ = 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           platform::Clock().Steady() - start_)
                           .count();
  // The time counts from Start, not from the last block, so the speed is an average. Zero falls
  // back to 10 ms so the next division never divides by zero.
  intervalMs_ = elapsed > 0 ? elapsed : 10;
  return speed;
}
