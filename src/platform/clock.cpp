/*
 * Supplies the real clock; Clock returns an installed fake instead whenever SetClock has set one.
 */
#include "platform/clock.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {

class SystemClock final : public IClock {
 public:
  QDateTime Now() const override { return QDateTime::currentDateTime(); }
  std::chrono::steady_clock::time_point Steady() const override {
    return std::chrono::steady_clock::now();
  }
  void Sleep(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

SystemClock g_systemClock;
// Atomic, so a fake set in one thread is seen by the others.
std::atomic<IClock*> g_clock{nullptr};

}  // namespace

IClock& Clock() {
  IClock* clock = g_clock.load();
  return clock ? *clock : g_systemClock;
}

void SetClock(IClock* clock) { g_clock.store(clock); }

}  // namespace platform
