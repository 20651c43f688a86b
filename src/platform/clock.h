#pragma once
// Injectable time: production waits the program's fixed times, tests put a fake clock in
// its place that records the waits instead of sleeping.
#include <QDateTime>
#include <chrono>

namespace platform {

class IClock {
 public:
  virtual ~IClock() = default;
  virtual QDateTime Now() const = 0;                              // local time
  virtual std::chrono::steady_clock::time_point Steady() const = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

IClock& Clock();
// nullptr puts the system clock back. The caller keeps ownership.
void SetClock(IClock* clock);

}  // namespace platform
