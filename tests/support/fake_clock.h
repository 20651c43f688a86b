#pragma once
// The clock of the tests, benchmarks and fuzzers: it takes the program's clock for as long as it
// lives (then puts the one before back) and never sleeps. By default it reads a fixed local time
// that tests may set, and a tick count that moves only by the waits and by Advance(); every wait
// is recorded. With kSystemTime it reads the machine's time and records nothing, for programs
// that measure or explore the work itself over many runs. Header only, so that benchmarks and
// fuzzers need not link the test support library.
#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace test_support {

class FakeClock final : public platform::IClock {
 public:
  enum SystemTime { kSystemTime };

  explicit FakeClock(QDateTime now = QDateTime(QDate(2026, 12, 6), QTime(10, 0)))
      : now_(std::move(now)) {
    platform::SetClock(this);
  }
  explicit FakeClock(SystemTime) : system_(true) { platform::SetClock(this); }
  ~FakeClock() override { platform::SetClock(previous_); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  QDateTime Now() const override {
    if (system_) return QDateTime::currentDateTime();
    std::lock_guard lock(mutex_);
    return now_;
  }
  void SetNow(const QDateTime& now) {
    std::lock_guard lock(mutex_);
    now_ = now;
  }

  std::chrono::steady_clock::time_point Steady() const override {
    if (system_) return std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (advancingReads_ > 0) {
      --advancingReads_;
      steady_ += step_;
    }
    return steady_;
  }
  // The next `reads` tick readings each move the tick count on by `step`; later ones stand
  // still (so that a transfer can be made slow without waiting).
  void Advance(int reads, std::chrono::milliseconds step) {
    std::lock_guard lock(mutex_);
    advancingReads_ = reads;
    step_ = step;
  }

  // Records the wait and moves the time on by it; the thread only yields, so that polling
  // threads let the others run.
  void Sleep(std::chrono::milliseconds duration) override {
    if (!system_) {
      std::function<void(int)> hook;
      int count = 0;
      {
        std::lock_guard lock(mutex_);
        waits_.push_back(duration);
        steady_ += duration;
        now_ = now_.addMSecs(duration.count());
        hook = onWait;
        count = static_cast<int>(waits_.size());
      }
      if (hook) hook(count);
    }
    std::this_thread::yield();
  }
  // Called after the n-th wait (from 1), on the waiting thread; set it before the clock is in
  // use.
  std::function<void(int n)> onWait;

  std::vector<std::chrono::milliseconds> Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  // How often the program waited exactly this long.
  int CountOf(std::chrono::milliseconds duration) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(waits_.begin(), waits_.end(), duration));
  }

 private:
  platform::IClock* const previous_ = &platform::Clock();
  const bool system_ = false;
  mutable std::mutex mutex_;
  QDateTime now_;
  mutable std::chrono::steady_clock::time_point steady_{};
  mutable int advancingReads_ = 0;
  std::chrono::milliseconds step_{0};
  std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace test_support
