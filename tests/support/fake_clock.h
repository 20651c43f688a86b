#pragma once
// A clock for tests: a fixed local time that tests may move, and waits that are recorded
// instead of slept. Install with platform::SetClock(&clock); ScopedClock puts it back.
#include <QDateTime>

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace test_support {

class FakeClock final : public platform::IClock {
 public:
  explicit FakeClock(QDateTime now = QDateTime(QDate(2026, 12, 6), QTime(10, 0))) : now_(now) {}
  QDateTime Now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  std::chrono::steady_clock::time_point Steady() const override {
    std::lock_guard lock(mutex_);
    return steady_;
  }
  void Sleep(std::chrono::milliseconds duration) override {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    steady_ += duration;
    now_ = now_.addMSecs(duration.count());
  }
  void SetNow(const QDateTime& now) {
    std::lock_guard lock(mutex_);
    now_ = now;
  }
  std::vector<std::chrono::milliseconds> Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  mutable std::mutex mutex_;
  QDateTime now_;
  std::chrono::steady_clock::time_point steady_{};
  std::vector<std::chrono::milliseconds> sleeps_;
};

class ScopedClock {
 public:
  explicit ScopedClock(platform::IClock* clock) { platform::SetClock(clock); }
  ~ScopedClock() { platform::SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace test_support
