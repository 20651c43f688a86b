#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

class RecordingClock final : public platform::IClock {
 public:
  QDateTime Now() const override { return QDateTime(QDate(2026, 12, 6), QTime(10, 0)); }
  std::chrono::steady_clock::time_point Steady() const override { return {}; }
  void Sleep(std::chrono::milliseconds d) override { total += d; }
  std::chrono::milliseconds total{0};
};

TEST(Clock, InjectedClockReplacesAndRestores) {
  RecordingClock fake;
  platform::SetClock(&fake);
  platform::Clock().Sleep(std::chrono::seconds(1));
  EXPECT_EQ(fake.total, std::chrono::seconds(1));
  EXPECT_EQ(platform::Clock().Now().date(), QDate(2026, 12, 6));
  platform::SetClock(nullptr);
  EXPECT_NE(&platform::Clock(), static_cast<platform::IClock*>(&fake));
}

}  // namespace
