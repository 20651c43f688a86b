#pragma once
// The system's time without the program's fixed waits: for benchmarks and fuzzing, which
// measure or explore the work itself and must not sleep through the pauses (header only, so
// they need not link the test support library).
#include <QDateTime>

#include <chrono>

#include "platform/clock.h"

namespace test_support {

class NoWaitClock final : public platform::IClock {
 public:
  QDateTime Now() const override { return QDateTime::currentDateTime(); }
  std::chrono::steady_clock::time_point Steady() const override {
    return std::chrono::steady_clock::now();
  }
  void Sleep(std::chrono::milliseconds) override {}
};

}  // namespace test_support
