#pragma once
// Figures shared by every transfer: the size texts, the speed shown after each block and the
// slow-line rule (five blocks in a row below 30 KB/s, averaged since the attempt began).
#include <QString>
#include <QtGlobal>

#include <chrono>

// "%.2fB" below 1024 bytes, "%.2fKB" below 1048576 bytes, "%.2fMB" from there on.
QString FormatTransferSize(qint64 bytes);

// A full first block inside the first 10 ms measures exactly 6400.0 KB/s; it is shown as 100.0.
double ShownSpeed(double speedKbPerSecond);

// CInternet's progress line: received "/" total, two spaces, "%.2fKB/s".
QString InternetProgressLine(qint64 received, qint64 total, double speedKbPerSecond);

// The package download's status cell: "%.1f M/s  %.1f%%" above 1024 KB/s, else
// "%.1f KB/s  %.1f%%".
QString DownloadSpeedCell(double speedKbPerSecond, double fraction);
QString DownloadSpeedText(double speedKbPerSecond, double percent);

// Speed of one transfer attempt, measured on the injected clock. The speed after a block uses
// the interval measured after the block before it (10 ms for the first).
class TransferMeter {
 public:
  static constexpr double kSlowSpeed = 30.0;  // KB/s
  static constexpr int kSlowBlocks = 5;

  void Start();
  // Called after each block with the bytes of this attempt so far; answers the speed in KB/s
  // and counts the block as slow or not.
  double AddBlock(qint64 attemptBytes);
  bool TooSlow() const { return slowBlocks_ >= kSlowBlocks; }

 private:
  std::chrono::steady_clock::time_point start_{};
  qint64 intervalMs_ = 10;
  int slowBlocks_ = 0;
};
